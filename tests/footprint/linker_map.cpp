/*
 * Turns the text of a linker map into two lists in one pass. Two heading lines move a small state
 * machine from the text before them to the memory table and then to the placement listing, where
 * the current output section and a name awaiting its figures carry over between lines. Lines of
 * any other shape are dropped without an error, so a text without the headings gives empty lists.
 */
#include "linker_map.h"

#include <sstream>

namespace test_support {

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

bool is_number(const std::string& word) {
    return word.size() > 2 && word.compare(0, 2, "0x") == 0;
}

std::uint64_t number(const std::string& word) {
    return std::stoull(word, nullptr, 16);
}

}  // namespace

linker_map::linker_map(const std::string& text) {
    enum class part { before, memory, script } at = part::before;
    std::istringstream in(text);
    std::string output;   // the output section being listed
    std::string pending;  // an input section's name whose figures follow on the next line
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (line == "Memory Configuration") {
            at = part::memory;
            continue;
        }
        if (line == "Linker script and memory map") {
            at = part::script;
            continue;
        }
        if (at == part::memory) {
            if (w.size() >= 3 && is_number(w[1]) && is_number(w[2]) && w[0] != "*default*") {
                regions_.push_back({w[0], number(w[1]), number(w[2])});
            }
            continue;
        }
        if (at != part::script || w.empty()) {
            continue;
        }
        if (line[0] != ' ') {
            output = w[0];
            pending.clear();
            continue;
        }
        // One leading space marks a name. Deeper lines continue a pending name or list a symbol,
        // and a symbol's second word is no number, so it is dropped below.
        const bool named = line.size() > 1 && line[1] != ' ';
        std::string name = named ? w[0] : pending;
        std::size_t first = named ? 1 : 0;
        pending.clear();
        // A long name stands alone, with address, size and object on the next line.
        if (named && w.size() == 1 && w[0].compare(0, 2, "*(") != 0) {
            pending = w[0];
            continue;
        }
        if (name.empty() || name.compare(0, 2, "*(") == 0 || w.size() < first + 2 ||
            !is_number(w[first]) || !is_number(w[first + 1])) {
            continue;
        }
        std::string object;
        for (std::size_t i = first + 2; i < w.size(); ++i) {
            object += (object.empty() ? "" : " ") + w[i];
        }
        sections_.push_back({output, name, number(w[first]), number(w[first + 1]), object});
    }
}

std::string linker_map::region_of(std::uint64_t address) const {
    for (const region& r : regions_) {
        // Subtracting after the first test avoids origin + length, which could overflow.
        if (address >= r.origin && address - r.origin < r.length) {
            return r.name;
        }
    }
    return "";
}

}  // namespace test_support
