#pragma once

#include <cstdio>
#include <string>

#include "common/fatal.h"

namespace footprint {

// A failure of a listing pass, kept to be shown where the run reaches it: its message, exactly
// as printed, and the stream it goes to. A pass that reads its listing ahead of its turn
// must not print before the steps of the run that come first.
struct pass_failure {
    std::FILE* stream = stderr;
    std::string text;

    // Prints the message and ends the program with status 1.
    [[noreturn]] void report() const { tools::fail(stream, text); }
};

}  // namespace footprint
