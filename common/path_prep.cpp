/*
 * Converts paths to and from their quoted command-line form.
 */
#include "common/path_prep.h"

namespace tools {

std::string prepare_path(std::string_view path) {
    if (!path.empty() && path.front() == '"') {
        return std::string(path);
    }
    // For example, a b becomes a" "b, with only the blank inside quotes.
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == ' ') {
            out += "\" \"";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unquote_path(std::string_view path) {
    // The size test keeps a single quote character from counting as both ends.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        return std::string(path.substr(1, path.size() - 2));
    }
    return std::string(path);
}

}  // namespace tools
