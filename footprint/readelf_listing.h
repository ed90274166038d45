#pragma once

#include <string>
#include <string_view>

#include <memory>

#include "common/readelf_runner.h"
#include "footprint/config.h"
#include "footprint/pass_failure.h"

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

    // For a listing read ahead of its turn (tools::readelf_memory_file): readelf's standard
    // error is held until release_stderr(), and a failed start is only noted (launched(),
    // launch_failure()).
    enum class start_mode { at_once, ahead };
    readelf_listing(const config& cfg, const std::string& option, start_mode mode);

    bool launched() const { return launched_; }
    // readelf's process id while it runs, else -1.
    pid_t pid() const { return runner_->pid(); }
    pass_failure launch_failure() const;

    // The next whole line of the listing; false at its end.
    bool next(std::string_view& line) { return runner_->next(line); }
    // The buffered whole lines in one piece (tools::for_each_line splits it).
    bool next_lines(std::string_view& lines) { return runner_->next_lines(lines); }

    // Reads the rest of the listing and waits for readelf to end.
    void finish() { runner_->finish(); }
    // Ends readelf at once; what it wrote is dropped.
    void stop() { runner_->stop(); }
    // Passes on what readelf wrote on its standard error (held mode).
    void release_stderr() { runner_->release_stderr(); }

    // The command as the messages show it: prepared paths and options joined by blanks.
    const std::string& command() const { return command_; }

  private:
    std::unique_ptr<tools::readelf_runner> runner_;
    std::string command_;
    bool launched_ = false;
};

}  // namespace footprint
