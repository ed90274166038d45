#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A program started for a test and kept running while the test talks to it. Standard
// output is read through a pipe as it comes; standard error goes to a file. The process
// is killed and reaped when the object goes away, whatever the test's outcome.
class child_process {
  public:
    struct options {
        std::vector<std::string> env;  // extra NAME=value entries
        std::string working_dir;       // empty: the test's own
        std::string stderr_path;       // empty: /dev/null
    };

    child_process(const std::vector<std::string>& args, const options& opts);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    // True once standard output holds `text`, within `timeout_ms`.
    bool wait_output(const std::string& text, int timeout_ms);
    // Standard output so far (and to its end once the process has ended).
    const std::string& output();
    // The exit status (128 + signal number after a signal), or nullopt when the process
    // still runs after `timeout_ms`.
    std::optional<int> wait_exit(int timeout_ms);
    bool running();
    void kill_now();

  private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string out_;
    std::optional<int> status_;
};
