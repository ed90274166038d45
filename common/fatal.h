#pragma once

#include <cstdio>
#include <string_view>

namespace tools {

// Ends the program with status 1 after printing `message` and a line end on
// standard error. Standard output is flushed first so that messages keep their order.
[[noreturn]] void fatal(std::string_view message);

// Prints `text` exactly as given (no line end added) on `stream` after flushing
// standard output, then ends the program with status 1.
[[noreturn]] void fail(std::FILE* stream, std::string_view text);

// Flushes both standard streams and ends the program with `status`.
[[noreturn]] void finish(int status);

}  // namespace tools
