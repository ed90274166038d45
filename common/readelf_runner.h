#pragma once

#include <sys/types.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_buffer.h"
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

    // The same for a listing read ahead of its turn. The program's standard error is held
    // in memory instead of reaching the console at once: it shows its complaints only when
    // release_stderr() passes them on, at the place of the run where the listing is read.
    // Its standard output goes to an anonymous memory file that next_lines follows as it
    // grows: writing a file costs the program less than a pipe, where every few kilobytes
    // wait for the reader (readelf -s of a million symbols: 2.1 s to a file or /dev/null,
    // 2.6 s into a pipe). The program is ended (SIGKILL) if this process ends first.
    bool start_ahead(const std::string& program, const std::vector<std::string>& args);

    // Passes what the program wrote on its standard error so far on to ours (held mode
    // only), once; what it writes later is passed on when it has ended (finish).
    void release_stderr();

    // The file that `start` runs for `program` when the path names it directly; empty for a
    // name without "/", which is looked up in PATH.
    static std::string program_file(const std::string& program);

    // Why the last `start` failed: the path tried and the system's reason.
    const std::string& failure() const { return failure_; }

    // The next whole line of the listing; false at its end.
    bool next(std::string_view& line);

    // Reads and discards the rest of the listing and waits for the program to end.
    void finish();

    // Ends the program at once (SIGKILL) and waits for it; what it wrote is dropped.
    void stop();

    // The running program's process id; -1 when none runs.
    pid_t pid() const { return pid_; }

    // The rest of the buffered listing as whole lines (see line_reader::next_lines); false at
    // its end.
    bool next_lines(std::string_view& lines);

  private:
    bool spawn(const std::string& program, const std::vector<std::string>& args, int err_fd);
    bool spawn_ahead(const std::string& program, const std::vector<std::string>& args);
    bool follow();
    void wait();
    void drop_held_stderr();

    line_reader reader_;
    pid_t pid_ = -1;
    int held_err_ = -1;    // memory file that receives the program's standard error
    off_t released_ = -1;  // how much of it was passed on; -1 while it is held

    std::string failure_;
    // Standard output in a memory file (start_ahead), read from `read_` on into `buffer_`.
    int out_ = -1;
    off_t read_ = 0;
    off_t freed_ = 0;  // the part of the file already read and given back
    bool ended_ = false;
    line_buffer buffer_;
};

}  // namespace tools
