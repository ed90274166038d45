/*
 * Reads a text file line by line and keeps the member lists of three keyword lines. The
 * constructor does all the work, so the accessors return plain stored text. Lines that do not fit
 * the pattern, and keywords other than the three, are skipped, and a missing keyword is reported
 * only after the whole file has been read.
 */
#include "placeplan/model_data_group.h"

#include <cstdio>
#include <string_view>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/regex.h"

namespace placeplan {

model_data_group::model_data_group(const std::string& path) {
    tools::line_reader reader;
    if (!reader.open(path)) {
        tools::fatal("Couldn't open model_data_group file, at " + path);
    }
    // Group 2 takes one blank with each member: "%constants a b" gives " a b", while a doubled or
    // trailing blank makes the line fail to match.
    const tools::regex group_line("^\\s*(\\%\\S*)((?: (?:[\\w\\.]+))*)$",
                                  tools::regex::mode::whole);
    tools::regex_match match;
    std::string_view line;
    while (reader.next(line)) {
        if (!group_line.matches(line, match)) {
            continue;
        }
        const std::string_view keyword = match.str(1);
        const std::string_view members = match.str(2);
        if (keyword == "%constants") {
            // The flag records that the keyword was seen, because a keyword without members leaves
            // the list empty too. A repeated keyword replaces the earlier list.
            constants_.assign(members);
            constants_defined_ = true;
        } else if (keyword == "%no_checked_data") {
            no_checked_data_.assign(members);
            no_checked_data_defined_ = true;
        } else if (keyword == "%safety_data") {
            safety_data_.assign(members);
            safety_data_defined_ = true;
        }
    }
    if (!constants_defined_) {
        tools::fatal("Error : %constants not defined in model_data_group file, at " + path);
    }
    if (!no_checked_data_defined_) {
        tools::fatal("Error : %no_checked_data not defined in model_data_group file, at " + path);
    }
    if (!safety_data_defined_) {
        tools::fatal("Error : %safety_data not defined in model_data_group file, at " + path);
    }
}

}  // namespace placeplan
