// pragmascan: sorts the implementations of a B project into data groups by their pragma
// comment and writes the model data group file read by the code generator.

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/program_arguments.h"
#include "common/regex.h"
#include "pragmascan/b_parser.h"

namespace {

std::string usage(std::string_view invoked) {
    return "Usage : " + std::string(invoked) +
           " [.db file] [output file]\n"
           "  [.db file]           : path of .db file\n"
           "  [output_file.cfg]    : output configuration file used by Mavric "
           "(model_data_group.cfg by default)\n";
}

}  // namespace

int main(int argc, char** argv) {
    const tools::program_arguments args(argc, argv, "pragmascan", usage);
    args.require(1);
    const std::string& db_file = args[0];
    // Without an output path the file takes the default name the usage text announces.
    const std::string output_file = args.value_or(1, "model_data_group.cfg");

    tools::regex pragma_regex(pragmascan::pragma_pattern);
    tools::regex clause_regex(pragmascan::clause_pattern);

    pragmascan::b_parser parser(db_file, output_file, std::move(pragma_regex),
                                std::move(clause_regex));
    parser.parse();
    parser.write_output();
    tools::finish(0);
}
