#pragma once

#include <string>
#include <string_view>

#include "common/readelf_runner.h"
#include "footprint/config.h"

namespace footprint {

// One readelf listing of the image, read line by line while readelf writes it.
//
// readelf is started without a shell: the image path is outside input and must never be
// read as a command. It gets the two paths as they were given; the messages show the
// command in its prepared form (blanks wrapped in double quotes).
class readelf_listing {
  public:
    // Starts readelf on the image with `option` and "-W". When readelf cannot be started,
    // prints "can't launch command" and ends the program with status 1.
    readelf_listing(const config& cfg, const std::string& option);

    // The next whole line of the listing; false at its end.
    bool next(std::string_view& line) { return runner_.next(line); }

    // Reads the rest of the listing and waits for readelf to end.
    void finish() { runner_.finish(); }

    // The command as the messages show it: prepared paths and options joined by blanks.
    const std::string& command() const { return command_; }

  private:
    tools::readelf_runner runner_;
    std::string command_;
};

}  // namespace footprint
