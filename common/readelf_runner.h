#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Runs readelf directly, without a shell, and hands out its standard output while it is
// still writing; its exit status is not examined. Two ways, behind this one interface:
// readelf_pipe (through a pipe, standard error to the console) and readelf_memory_file
// (into a memory file, standard error held back, for a listing read ahead of its turn).
class readelf_runner {
  public:
    readelf_runner() = default;
    virtual ~readelf_runner() = default;
    readelf_runner(const readelf_runner&) = delete;
    readelf_runner& operator=(const readelf_runner&) = delete;

    // Starts `program` with `args` as its arguments (argv[1] onwards). Both the program
    // path and each argument are used as given, except that a word that begins and ends
    // with a double quote loses those two quotes, as a shell would have read it. A
    // program name without "/" is looked up in PATH. False when it cannot be started.
    virtual bool start(const std::string& program, const std::vector<std::string>& args) = 0;

    // The rest of the buffered listing as whole lines (see line_reader::next_lines); false at
    // its end.
    virtual bool next_lines(std::string_view& lines) = 0;

    // The next whole line of the listing, split as line_reader::next splits; false at its
    // end. Do not mix with next_lines.
    bool next(std::string_view& line);

    // Reads and discards the rest of the listing and waits for the program to end.
    virtual void finish() = 0;

    // Ends the program at once (SIGKILL) and waits for it; what it wrote is dropped.
    virtual void stop() = 0;

    // Passes on what the program held back on its standard error (readelf_memory_file).
    virtual void release_stderr() {}

    // The running program's process id; -1 when none runs.
    pid_t pid() const { return pid_; }

    // Why the last `start` failed: the path tried and the system's reason.
    const std::string& failure() const { return failure_; }

    // The file that `start` runs for `program` when the path names it directly; empty for a
    // name without "/", which is looked up in PATH.
    static std::string program_file(const std::string& program);

  protected:
    // The words of a command (a word in double quotes loses them, as a shell would read it)
    // and the argument vector that points into them; built in place, never copied.
    struct command_words {
        std::vector<std::string> words;
        std::vector<char*> argv;

        command_words(const std::string& program, const std::vector<std::string>& args);
        command_words(const command_words&) = delete;
        command_words& operator=(const command_words&) = delete;
    };

    // The path tried and the system's reason, as the user needs them to mend the command line.
    static std::string start_failure(const std::string& program, int error);

    // Waits for the program to end (pid_ running); pid_ is -1 afterwards.
    void reap();

    pid_t pid_ = -1;
    std::string failure_;

  private:
    std::string_view pending_;  // the lines of next_lines that next has not handed out yet
};

}  // namespace tools
