#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/line_buffer.h"
#include "common/readelf_runner.h"

namespace tools {

// readelf for a listing read ahead of its turn. Its standard output goes to an anonymous
// memory file that next_lines follows as it grows: writing a file costs the program less than
// a pipe, where every few kilobytes wait for the reader (readelf -s of a million symbols:
// 2.1 s to a file or /dev/null, 2.6 s into a pipe). Its standard error is held in memory
// instead of reaching the console at once: it shows its complaints only when release_stderr()
// passes them on, at the place of the run where the listing is read. The program is ended
// (SIGKILL) if this process ends first.
class readelf_memory_file : public readelf_runner {
  public:
    readelf_memory_file() = default;
    ~readelf_memory_file() override;

    bool start(const std::string& program, const std::vector<std::string>& args) override;
    bool next_lines(std::string_view& lines) override;
    void finish() override;
    void stop() override;

    // Passes what the program wrote on its standard error so far on to ours, once; what it
    // writes later is passed on when it has ended (finish).
    void release_stderr() override;

  private:
    bool spawn(const std::string& program, const std::vector<std::string>& args);
    bool follow();
    void wait();
    void drop_held_stderr();

    int held_err_ = -1;    // memory file that receives the program's standard error
    off_t released_ = -1;  // how much of it was passed on; -1 while it is held
    // Standard output, read from `read_` on into `buffer_`.
    int out_ = -1;
    off_t read_ = 0;
    off_t freed_ = 0;      // the part of the file already read and given back
    off_t allocated_ = 0;  // the part of the file whose pages are taken (beyond what it holds)
    off_t ahead_ = 0;      // the last part taken ahead of the program
    bool ended_ = false;
    line_buffer buffer_;
};

}  // namespace tools
