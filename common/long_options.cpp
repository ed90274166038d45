/*
 * Walks the words with one cursor, `next_`, shared by `next` and `value`: an option's value must
 * be asked for before moving on, or a separate value word becomes an operand.
 */
#include "common/long_options.h"

#include <utility>

namespace tools {

long_options::long_options(const std::vector<std::string>& words,
                           std::function<void(const std::string&)> missing_value)
    : words_(words), missing_value_(std::move(missing_value)) {}

bool long_options::next() {
    while (next_ < words_.size()) {
        const std::string& word = words_[next_++];
        if (options_end_ || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end_ = true;
            continue;
        }
        at_ = next_ - 1;
        // Splits at the first `=`: `--out=a=b` gives the name `--out` and the value `a=b`.
        const auto equals = word.find('=');
        has_value_ = equals != std::string::npos;
        name_ = word.substr(0, equals);
        value_ = has_value_ ? word.substr(equals + 1) : std::string();
        return true;
    }
    return false;
}

std::string long_options::value() {
    if (!has_value_) {
        if (next_ >= words_.size()) {
            missing_value_(name_);
        }
        value_ = words_[next_++];
        // Makes a second call return the same value instead of using up another word.
        has_value_ = true;
    }
    return value_;
}

}  // namespace tools
