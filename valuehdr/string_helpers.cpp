/*
 * Suffix test and splitting on string views; split copies its pieces, so they outlive the text.
 */
#include "valuehdr/string_helpers.h"

namespace valuehdr {

bool endWith(std::string_view text, std::string_view suffix) {
    // The size check comes first because the subtraction would wrap for a longer suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> split(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find(delimiter, start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        if (stop > start) {
            pieces.emplace_back(text.substr(start, stop - start));
        }
        // After the last piece this becomes size + 1, which ends the loop.
        start = stop + 1;
    }
    return pieces;
}

}  // namespace valuehdr
