#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/regex.h"

namespace pragmascan {

// The pragma comment line that puts an implementation into a data group (group 1).
inline constexpr const char* pragma_pattern =
    R"re(^[\t ]*(?:\/\/|\/\*)[\t ]*pragma[\t ]*(CONSTANTS|NO_CHK_VARS|SAFETY_VARS|PIC_REGISTER).*$)re";
// The clause line that makes a pragma necessary.
inline constexpr const char* clause_pattern = R"re(^[\t ]*(INITIALISATION|VALUES).*$)re";

// Sorts the implementations of a B project into data groups by the pragma comment of
// their source and writes the model data group file. Every input error ends the process.
class b_parser {
  public:
    b_parser(std::string db_file, std::string output_file, tools::regex pragma_regex,
             tools::regex clause_regex);

    // Fills `implementations` (file path -> implementation name) from the project database.
    void build_implementations_list();

    // Reads the database, then scans every implementation and fills the four group lines.
    void parse();

    // Writes the model data group file.
    void write_output();

  private:
    // Scans one implementation; returns false when it has a clause but no pragma.
    bool scan(const std::string& path, const std::string& name);
    std::string& group_of(std::string_view keyword);

    std::string db_file;
    // Ordered by file path: the order of the scan and of the names in each group.
    std::map<std::string, std::string> implementations;
    std::string output_file;
    tools::regex pragma_regex;
    tools::regex clause_regex;
    std::string constants_group = "%constants";
    std::string no_checked_group = "%no_checked_data";
    std::string safety_group = "%safety_data";
    std::string pic_register_group = "%pic_register";
    std::int32_t pragma_count = 0;
};

}  // namespace pragmascan
