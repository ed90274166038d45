/*
 * Starts a program with its standard output on a pipe and hands the read end to a line_reader.
 * start first finishes an earlier run, next_lines passes on whole lines, and finish or stop ends
 * the run.
 */
#include "common/readelf_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace tools {

readelf_pipe::~readelf_pipe() {
    finish();
}

bool readelf_pipe::start(const std::string& program, const std::vector<std::string>& args) {
    finish();
    command_words command(program, args);
    failure_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = start_failure(command.words[0], errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made by dup2 does not, so the program keeps only
    // its standard output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawnp reports a program that cannot be executed (missing, no permission).
    const int rc =
        posix_spawnp(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
    // The parent's write end is closed next; while it stayed open, the reader would never see the
    // end of the input.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        failure_ = start_failure(command.words[0], rc);
        return false;
    }
    pid_ = pid;
    reader_.adopt(fds[0], command.words[0]);
    return true;
}

bool readelf_pipe::next_lines(std::string_view& lines) {
    return pid_ >= 0 && reader_.next_lines(lines);
}

void readelf_pipe::finish() {
    if (pid_ < 0) {
        return;
    }
    std::string_view rest;
    // Reading to the end lets the program finish its output instead of blocking on a full pipe or
    // being ended by SIGPIPE.
    while (reader_.next_lines(rest)) {
    }
    wait();
}

void readelf_pipe::stop() {
    if (pid_ >= 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void readelf_pipe::wait() {
    reader_.close();
    reap();
}

}  // namespace tools
