/*
 * Holds what the ways of running readelf share. A command becomes words and an argument vector,
 * and a failed start becomes a message. next draws blocks from the derived class through
 * next_lines and cuts them into lines, keeping the uncut rest in pending_ until reap drops it.
 */
#include "common/readelf_runner.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "common/path_prep.h"

namespace tools {

std::string readelf_runner::program_file(const std::string& program) {
    std::string file = unquote_path(program);
    return file.find('/') == std::string::npos ? std::string() : file;
}

readelf_runner::command_words::command_words(const std::string& program,
                                             const std::vector<std::string>& args) {
    words.push_back(unquote_path(program));
    for (const auto& a : args) {
        words.push_back(unquote_path(a));
    }
    // Pointers are taken only once words is complete: a push_back that reallocates would leave
    // earlier ones dangling.
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
}

std::string readelf_runner::start_failure(const std::string& program, int error) {
    if (program.find('/') == std::string::npos) {
        return program + " (looked up in PATH): " + std::strerror(error);
    }
    struct stat st {};
    // The system says only "permission denied" for a directory.
    if (error == EACCES && ::stat(program.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = EISDIR;
    }
    return program + ": " + std::strerror(error);
}

bool readelf_runner::next(std::string_view& line) {
    while (pending_.empty()) {
        if (!next_lines(pending_)) {
            return false;
        }
    }
    const std::size_t lf = pending_.find('\n');
    line = pending_.substr(0, lf);
    // Without an LF the line took the whole block, so nothing stays pending.
    pending_.remove_prefix(lf == std::string_view::npos ? pending_.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

void readelf_runner::reap() {
    pending_ = {};
    int status = 0;
    // A signal can interrupt the wait; without the retry the ended child would stay a zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace tools
