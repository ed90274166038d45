// pragmascan: sorts the implementations of a B project into data groups by their pragma
// comment and writes the model data group file read by the code generator.

#include <cstdio>
#include <string>
#include <utility>

#include "common/fatal.h"
#include "common/regex.h"
#include "common/standard_options.h"
#include "pragmascan/b_parser.h"

namespace {

void usage(const std::string& invoked) {
    tools::print(stdout, "Usage : " + invoked +
                             " [.db file] [output file]\n"
                             "  [.db file]           : path of .db file\n"
                             "  [output_file.cfg]    : output configuration file used by Mavric "
                             "(model_data_group.cfg by default)\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string invoked = argc > 0 ? argv[0] : "";
    tools::answer_help_or_version(argc, argv, "pragmascan", [&] { usage(invoked); });
    if (argc < 2) {
        usage(invoked);
        tools::finish(1);
    }
    const std::string db_file = argv[1];
    // Without an output path the file takes the default name the usage text announces.
    const std::string output_file = argc > 2 ? argv[2] : "model_data_group.cfg";

    tools::regex pragma_regex(pragmascan::pragma_pattern);
    tools::regex clause_regex(pragmascan::clause_pattern);

    pragmascan::b_parser parser(db_file, output_file, std::move(pragma_regex),
                                std::move(clause_regex));
    parser.parse();
    parser.write_output();
    tools::finish(0);
}
