#include "valuehdr/model_data_group.h"

#include <string_view>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/regex.h"
#include "valuehdr/string_helpers.h"

namespace valuehdr {

model_data_group::model_data_group(const std::string& path) {
    tools::line_reader file;
    if (!file.open(path)) {
        tools::fatal("Couldn't open model_data_group file, at " + path);
    }
    // A group word, then names each after exactly one space, nothing after the last one.
    const tools::regex group_line(R"re(^[\t ]*(%\S*)((?:[ ](?:\S+))+)$)re");
    tools::regex_match match;
    // Names part of the last accepted "%constants" line, with its leading blank.
    std::string constants_text;
    bool constants_found = false;
    std::string_view line;
    while (file.next(line)) {
        if (group_line.matches(line, match) && match.str(1) == "%constants") {
            // A later line of the group replaces an earlier one.
            constants_text = match.str(2);
            constants_found = true;
        }
    }
    file.close();
    if (!constants_found) {
        tools::fatal("Error : %constants not defined in model_data_group file, at " + path);
    }
    constants = split(constants_text, ' ');
}

}  // namespace valuehdr
