#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"

namespace tools {

// Runs readelf directly, without a shell, and hands out its standard output line by
// line while it is still writing. Its standard error goes to the console; its exit
// status is not examined.
class readelf_runner {
  public:
    readelf_runner() = default;
    ~readelf_runner();
    readelf_runner(const readelf_runner&) = delete;
    readelf_runner& operator=(const readelf_runner&) = delete;

    // Starts `program` with `args` as its arguments (argv[1] onwards). Both the program
    // path and each argument are used as given, except that a word that begins and ends
    // with a double quote loses those two quotes, as a shell would have read it. A
    // program name without "/" is looked up in PATH. False when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& args);

    // The next whole line of the listing; false at its end.
    bool next(std::string_view& line);

    // Reads and discards the rest of the listing and waits for the program to end.
    void finish();

  private:
    line_reader reader_;
    pid_t pid_ = -1;
};

}  // namespace tools
