#pragma once

#include <cstdio>
#include <string_view>

namespace tools {

// Writes `text` exactly as given on a standard stream. A failed write of standard output is
// reported by `finish`.
void print(std::FILE* stream, std::string_view text);

// Ends the program with status 1 after printing `message` and a line end on
// standard error. Standard output is flushed first so that messages keep their order.
[[noreturn]] void fatal(std::string_view message);

// Prints `text` exactly as given (no line end added) on `stream` after flushing
// standard output, then ends the program with status 1.
[[noreturn]] void fail(std::FILE* stream, std::string_view text);

// Flushes both standard streams and ends the program with `status`.
[[noreturn]] void finish(int status);

// Seam for running readers in-process (fuzzing): when set, the three functions above call
// `handler` with the status instead of ending the program. It must not return.
using exit_handler = void (*)(int status);
void set_exit_handler(exit_handler handler);

// Work a program runs in the background (child processes, threads): fail, fatal and finish
// call `handler` first, before anything is printed, so that the work is over before the
// program ends. nullptr when there is none.
using cleanup_handler = void (*)();
void set_cleanup_handler(cleanup_handler handler);

}  // namespace tools
