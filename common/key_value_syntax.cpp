#include "common/key_value_syntax.h"

namespace tools {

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

}  // namespace tools
