/*
 * Splits a configuration line into key and value with one regular expression, and stores the value
 * for a known key. Reading goes through parse, whose views point into the caller's line, so the
 * value is copied before that line goes away.
 */
#include "common/key_value_syntax.h"

namespace tools {

// The first group is greedy and backtracks only as far as it must: "a:b:c" gives key "a:b" and
// value "c".
key_value_syntax::key_value_syntax() : pattern_("^([\\S]+)[\\t ]*:[\\t ]*([\\S]+)\\s*$") {}

bool key_value_syntax::parse(std::string_view line, std::string_view& key,
                             std::string_view& value) const {
    if (!pattern_.matches(line, match_)) {
        return false;
    }
    key = match_.str(1);
    value = match_.str(2);
    return true;
}

bool key_value_syntax::read(std::string_view line, std::span<const key_entry> keys) const {
    std::string_view key;
    std::string_view value;
    if (!parse(line, key, value)) {
        return false;
    }
    for (const key_entry& k : keys) {
        if (key == k.key) {
            k.value->assign(value);
            *k.defined = true;
            break;
        }
    }
    return true;
}

}  // namespace tools
