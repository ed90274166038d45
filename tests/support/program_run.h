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
    // A program still running after this long is killed (with what it started) and the
    // test fails, so that a hang shows as a failure instead of blocking the suite.
    int deadline_seconds = 120;
};

// Runs `args[0]` (a path, or a name looked up in PATH) with `args` as argv and
// collects its standard streams. The program runs in a process group of its own.
run_result run(const std::vector<std::string>& args, const run_options& options = {});

// This process's environment with `entries` (NAME=value) added: an entry replaces an
// inherited one of the same name, so that a test's own setting wins over the caller's.
std::vector<std::string> environment_with(const std::vector<std::string>& entries);

// Path of a built program in the build's bin directory.
std::string program(const std::string& name);

}  // namespace test_support
