/*
 * Moves whole files between disk and strings and readies text for comparison. A file that cannot
 * be opened is a plain nullopt when reading but an exception when writing, and read_output passes
 * that nullopt on without masking.
 */
#include "support/file_text.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/regex.h"

namespace test_support {

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream ss;
    // An empty file inserts nothing here, so it comes back as an empty string and not as nullopt.
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no extra line: "a\nb" and "a\nb\n" both give two. Carriage returns
    // stay.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    out << content;
}

std::string mask_dates(const std::string& text) {
    static const tools::regex date(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    std::string out;
    std::string_view rest = text;
    tools::regex_match m;
    while (!rest.empty() && date.matches(rest, m)) {
        std::string_view whole = *m.group(0);
        // The match is a view into rest, so the pointer difference is its offset. A 24-character
        // date after 3 others gives at = 3, and 27 characters are dropped.
        std::size_t at = static_cast<std::size_t>(whole.data() - rest.data());
        out.append(rest.substr(0, at));
        out += "<DATE>";
        rest.remove_prefix(at + whole.size());
    }
    out.append(rest);
    return out;
}

std::optional<std::string> read_output(const std::string& path) {
    std::optional<std::string> text = read_file(path);
    if (text) {
        text = mask_dates(*text);
    }
    return text;
}

}  // namespace test_support
