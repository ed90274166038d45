#include "common/readelf_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/path_prep.h"

extern char** environ;

namespace tools {

readelf_runner::~readelf_runner() {
    finish();
}

bool readelf_runner::start(const std::string& program, const std::vector<std::string>& args) {
    finish();
    std::vector<std::string> words;
    words.push_back(unquote_path(program));
    for (const auto& a : args) {
        words.push_back(unquote_path(a));
    }
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawnp reports a program that cannot be executed (missing, no permission).
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    pid_ = pid;
    reader_.adopt(fds[0], words[0]);
    return true;
}

bool readelf_runner::next(std::string_view& line) {
    return pid_ >= 0 && reader_.next(line);
}

void readelf_runner::finish() {
    if (pid_ < 0) {
        return;
    }
    std::string_view rest;
    while (reader_.next(rest)) {
    }
    reader_.close();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace tools
