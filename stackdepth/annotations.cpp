/*
 * Turns annotation text into checked statements and then applies them to the functions of an
 * image. Reading a file and parsing a text both send their lines with a number counted from 1 to
 * the same line checker, which splits, validates and stores them. Resolving comes later, expands
 * the globs into function indices and merges statements that overlap. It expects the functions
 * sorted by address and the facts in the same order, since one index serves both. A broken rule
 * ends the process in either stage, so a caller that gets a result back has a complete one.
 */
#include "stackdepth/annotations.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace stackdepth {

namespace {

// The largest limit, 0xffffffff, also keeps parse_number from wrapping: a value within it times 16
// plus 15 still fits in 64 bits.
constexpr std::uint64_t max_count = 1000000000;
constexpr std::uint64_t max_bytes = 0xffffffffu;
constexpr std::uint64_t max_level = 255;

// A decimal number or a hexadecimal one after 0x, at most `limit`; false otherwise.
bool parse_number(const std::string& word, std::uint64_t limit, std::uint64_t& out) {
    // A bare "0x" has only two characters, so it counts as decimal and fails on the x. The
    // emptiness test below therefore catches just the empty word.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::size_t from = hex ? 2 : 0;
    if (word.size() == from) {
        return false;
    }
    std::uint64_t v = 0;
    for (std::size_t i = from; i < word.size(); ++i) {
        const char c = word[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        v = v * (hex ? 16 : 10) + digit;
        // Tested after each digit, so a very long number stops here before the 64-bit value can
        // wrap. With limit 255, "256" gives 2, 25, then 256 and fails.
        if (v > limit) {
            return false;
        }
    }
    // Written on success alone: after a failure the caller's value is unchanged.
    out = v;
    return true;
}

// Escapes control bytes so that a message stays readable on one line: a carriage return at the end
// of a word shows as \x0d. Bytes from 0x80 up pass unchanged, so UTF-8 names survive.
std::string quoted(const std::string& word) {
    std::string out = "\"";
    for (const char c : word) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[(c >> 4) & 0xf];
            out += digits[c & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// With flags 0, fnmatch gives no special role to a slash or a leading period, so "*" matches any
// name.
bool glob_matches(const std::string& pattern, const function_symbol& f) {
    if (fnmatch(pattern.c_str(), f.name.c_str(), 0) == 0) {
        return true;
    }
    return std::any_of(f.aliases.begin(), f.aliases.end(), [&](const std::string& alias) {
        return fnmatch(pattern.c_str(), alias.c_str(), 0) == 0;
    });
}

annotations annotations::read(const std::string& path) {
    annotations a;
    a.name_ = path;
    tools::line_reader reader;
    if (!reader.open(path)) {
        tools::fatal("Error : cannot read the annotations file " + path + ": " +
                     std::strerror(errno));
    }
    std::string_view line;
    std::size_t number = 0;
    while (reader.next(line)) {
        // Blank and comment lines advance the number too, which keeps messages in step with the
        // file.
        a.add_line(line, ++number);
    }
    return a;
}

annotations annotations::parse(std::string_view text, const std::string& name) {
    annotations a;
    a.name_ = name;
    std::size_t number = 0;
    tools::for_each_line(text, [&](std::string_view line) { a.add_line(line, ++number); });
    return a;
}

void annotations::error(std::size_t line, const std::string& what) const {
    tools::fatal("Error : " + name_ + ":" + std::to_string(line) + ": " + what);
}

// Splits one line into a keyword and its words and stores it once its form is checked. Names are
// not looked up here, since no image is known yet.
void annotations::add_line(std::string_view line, std::size_t number) {
    // A "#" cuts the line even inside a word: "calls f g#h" has the single target g.
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    statement s;
    s.line = number;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            ++end;
        }
        // Empty only when the line ends in blanks, where the inner loop has already moved `at` to
        // the end.
        if (end > at) {
            s.words.emplace_back(line.substr(at, end - at));
        }
        at = end;
    }
    if (s.words.empty()) {
        return;
    }
    // From here on `words` holds the arguments without the keyword, and `count` below relies on
    // that.
    s.keyword = s.words.front();
    s.words.erase(s.words.begin());
    for (const std::string& w : s.words) {
        // Patterns reach fnmatch as C strings, which would end at the NUL and match something
        // shorter than what was written.
        if (w.find('\0') != std::string::npos) {
            error(number, "a NUL byte in " + quoted(w));
        }
    }
    const std::size_t count = s.words.size();
    if (s.keyword == "calls") {
        if (count < 2) {
            error(number, "calls needs a function or an address and at least one target");
        }
        // The order of the tests matters: a word with the 0x prefix must be a valid 32-bit
        // address, while any other word, even "123", is left as a glob. resolve() repeats the
        // prefix test to tell the two forms apart and takes the address from `number`.
        if (s.words[0].size() > 1 && s.words[0][0] == '0' &&
            (s.words[0][1] == 'x' || s.words[0][1] == 'X') &&
            !parse_number(s.words[0], 0xffffffffu, s.number)) {
            error(number, quoted(s.words[0]) + " is not an address");
        }
    } else if (s.keyword == "recursion" || s.keyword == "frame") {
        const bool recursion = s.keyword == "recursion";
        if (count != 2) {
            error(number, s.keyword + " needs a function and " +
                              (recursion ? "a count" : "a number of bytes"));
        }
        // Zero is refused because a bound of 0 means "none" in the resolved annotations.
        if (!parse_number(s.words[1], recursion ? max_count : max_bytes, s.number) ||
            s.number == 0) {
            error(number, quoted(s.words[1]) +
                              (recursion ? " is not a count from 1 to 1000000000"
                                         : " is not a number of bytes from 1 to 4294967295"));
        }
        // The number now lives in `number`, so `words` keeps just the function glob.
        s.words.pop_back();
    } else if (s.keyword == "entry") {
        if (count == 0) {
            error(number, "entry needs at least one function");
        }
    } else if (s.keyword == "interrupt") {
        // The default level; parse_number replaces it when a level is given.
        s.number = 1;
        // "interrupt f level 3" leaves the word f and the number 3. "interrupt level 3" leaves no
        // word and fails below, while "interrupt level" alone names a function called level.
        if (count >= 2 && s.words[count - 2] == "level") {
            if (!parse_number(s.words[count - 1], max_level, s.number) || s.number == 0) {
                error(number, quoted(s.words[count - 1]) + " is not a level from 1 to 255");
            }
            s.words.resize(count - 2);
        }
        if (s.words.empty()) {
            error(number, "interrupt needs at least one function");
        }
    } else {
        error(number, "unknown annotation " + quoted(s.keyword) +
                          " (calls, recursion, frame, entry or interrupt)");
    }
    statements_.push_back(std::move(s));
}

// Expands every statement in file order. Statements about the same function add up: target lists
// are united, and bounds and levels keep the largest value, so their order changes no bound.
resolved_annotations annotations::resolve(const std::vector<function_symbol>& functions,
                                          const std::vector<function_facts>& facts) const {
    resolved_annotations r;
    r.targets_of_function.resize(functions.size());
    r.recursion_bound.assign(functions.size(), 0);
    r.frame_bound.assign(functions.size(), 0);
    // The indices come out ascending because the functions are walked in order, which the set
    // union in `add` requires of its inputs.
    const auto matching = [&](const statement& s, const std::string& pattern) {
        std::vector<std::int32_t> found;
        for (std::size_t i = 0; i < functions.size(); ++i) {
            if (glob_matches(pattern, functions[i])) {
                found.push_back(static_cast<std::int32_t>(i));
            }
        }
        if (found.empty()) {
            error(s.line, "no function matches " + quoted(pattern));
        }
        return found;
    };
    // Sets of functions by index, sorted (so by address), each once.
    const auto add = [](std::vector<std::int32_t>& to, const std::vector<std::int32_t>& more) {
        std::vector<std::int32_t> merged;
        merged.reserve(to.size() + more.size());
        std::set_union(to.begin(), to.end(), more.begin(), more.end(), std::back_inserter(merged));
        to.swap(merged);
    };
    // These two remember what is already listed, so a function matched by several globs appears
    // once, at its first place. `interrupt_at` holds the position in `r.interrupts`, or -1.
    std::vector<std::uint8_t> is_entry(functions.size(), 0);
    std::vector<std::int32_t> interrupt_at(functions.size(), -1);
    for (const statement& s : statements_) {
        if (s.keyword == "calls") {
            std::vector<std::int32_t> targets;
            for (std::size_t w = 1; w < s.words.size(); ++w) {
                add(targets, matching(s, s.words[w]));
            }
            const bool by_address = s.words[0].size() > 1 && s.words[0][0] == '0' &&
                                    (s.words[0][1] == 'x' || s.words[0][1] == 'X');
            if (!by_address) {
                for (const std::int32_t caller : matching(s, s.words[0])) {
                    add(r.targets_of_function[caller], targets);
                }
                continue;
            }
            const std::uint32_t address = static_cast<std::uint32_t>(s.number);
            // Finds the first function that starts after the address; the one before it is the
            // candidate owner. With starts 0x100 and 0x200, address 0x180 stops at the second and
            // gives index 0. An address below the first start has no owner and is reported as not
            // found.
            auto it = std::upper_bound(
                functions.begin(), functions.end(), address,
                [](std::uint32_t a, const function_symbol& f) { return a < f.address; });
            bool found = false;
            if (it != functions.begin()) {
                const std::size_t index = static_cast<std::size_t>(it - functions.begin()) - 1;
                for (const call_site& c : facts[index].sites) {
                    // The address must be exactly that of an indirect call or jump; one elsewhere
                    // in the function is rejected.
                    found = found || (c.address == address && (c.kind == site_kind::indirect_call ||
                                                               c.kind == site_kind::indirect_jump));
                }
            }
            if (!found) {
                error(s.line, s.words[0] + " is no indirect call of the image");
            }
            // Keyed by address, apart from the function's own list, so that the call graph can
            // prefer it for this site.
            add(r.targets_at_site[address], targets);
        } else if (s.keyword == "recursion") {
            for (const std::int32_t f : matching(s, s.words[0])) {
                r.recursion_bound[f] = std::max(r.recursion_bound[f], s.number);
            }
        } else if (s.keyword == "frame") {
            for (const std::int32_t f : matching(s, s.words[0])) {
                r.frame_bound[f] = std::max(r.frame_bound[f], s.number);
            }
        } else if (s.keyword == "entry") {
            for (const std::string& w : s.words) {
                for (const std::int32_t f : matching(s, w)) {
                    if (is_entry[f] == 0) {
                        is_entry[f] = 1;
                        r.entries.push_back(f);
                    }
                }
            }
        } else {
            const unsigned level = static_cast<unsigned>(s.number);
            for (const std::string& w : s.words) {
                for (const std::int32_t f : matching(s, w)) {
                    if (interrupt_at[f] < 0) {
                        interrupt_at[f] = static_cast<std::int32_t>(r.interrupts.size());
                        r.interrupts.emplace_back(f, level);
                    } else {
                        // A handler named twice keeps its higher level: "a*" at level 2 and "ab"
                        // at level 5 list ab once, at 5.
                        auto& held = r.interrupts[interrupt_at[f]].second;
                        held = std::max(held, level);
                    }
                }
            }
        }
    }
    return r;
}

}  // namespace stackdepth
