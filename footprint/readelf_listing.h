#pragma once

#include <string>
#include <string_view>

#include <memory>

#include "common/readelf_memory_file.h"
#include "footprint/config.h"
#include "footprint/pass_failure.h"

namespace footprint {

// One readelf listing of the image, read while readelf writes it into a memory file
// (tools::readelf_memory_file), so that it can be read ahead of its turn: readelf's standard
// error is held until release_stderr(), and a failed start is only noted (launched(),
// launch_failure()).
//
// readelf is started without a shell: the image path is outside input and must never be
// read as a command. It gets the two paths as they were given; the messages show the
// command in its prepared form (blanks wrapped in double quotes).
class readelf_listing {
  public:
    // Starts readelf on the image with `option` and "-W".
    readelf_listing(const config& cfg, const std::string& option);

    bool launched() const { return launched_; }
    // readelf's process id while it runs, else -1.
    pid_t pid() const { return runner_->pid(); }
    pass_failure launch_failure() const;

    // The buffered whole lines in one piece (tools::for_each_line splits it).
    bool next_lines(std::string_view& lines) { return runner_->next_lines(lines); }

    // Reads the rest of the listing and waits for readelf to end.
    void finish() { runner_->finish(); }
    // Ends readelf at once; what it wrote is dropped.
    void stop() { runner_->stop(); }
    // Passes on what readelf wrote on its standard error.
    void release_stderr() { runner_->release_stderr(); }

    // The command as the messages show it: prepared paths and options joined by blanks.
    const std::string& command() const { return command_; }

  private:
    std::unique_ptr<tools::readelf_memory_file> runner_;
    std::string command_;
    bool launched_ = false;
};

}  // namespace footprint
