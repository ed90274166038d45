#pragma once

#include <string>
#include <string_view>

#include "common/output_file.h"
#include "common/regex.h"
#include "placeplan/config.h"
#include "placeplan/model_data_group.h"

namespace placeplan {

// The section pass of the input mapping: the safety data, no-checked-data and program
// memory blocks of the three configured sections of replica 1, in listing order.
class section_placement {
  public:
    section_placement(const config& cfg, const model_data_group& group);

    // Applies the section rules to one line of the listing. The blocks are kept until
    // `finish`, since the symbol pass writes its part of the file first.
    void take(std::string_view line);

    // Writes the blocks, then checks that the required sections were found.
    void finish(tools::output_file& out);

  private:
    void add_block(std::string_view name, std::string_view address, std::string_view size);

    const config& cfg_;
    const model_data_group& group_;
    tools::regex line_pattern_;
    tools::regex_match match_;
    bool safety_written_ = false;
    bool no_checked_written_ = false;
    bool program_written_ = false;
    std::string blocks_;
};

}  // namespace placeplan
