#pragma once

#include <string>
#include <vector>

namespace test_support {

struct run_result {
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

struct run_options {
    std::string input;             // written to the program's standard input
    std::string working_dir;       // empty: the test's own
    std::vector<std::string> env;  // extra NAME=value entries
};

// Runs `args[0]` (a path, or a name looked up in PATH) with `args` as argv and
// collects its standard streams.
run_result run(const std::vector<std::string>& args, const run_options& options = {});

// Path of a built program in the build's bin directory.
std::string program(const std::string& name);

}  // namespace test_support
