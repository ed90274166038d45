// A small stand-in for the workbench's batch tool, with just what the server relies on:
// it prints its start line first, reads commands from standard input and ends on "quit".
//
// Commands, one a line:
//   echo TEXT         prints TEXT
//   stderr TEXT       prints TEXT on standard error
//   args              prints each command-line argument as "arg: VALUE"
//   pwd               prints "pwd: " and the working directory
//   sleep MS          waits MS milliseconds
//   cat NAME          prints the file NAME of the working directory, byte for byte
//   write NAME TEXT   writes TEXT and a line end to the file NAME, prints "wrote NAME"
//   bytes N           prints N bytes of the repeating pattern
//                     "0123456789abcdefghijklmnopqrstuvwxyz\n"
//   fill NAME N       writes N bytes of that pattern to the file NAME, prints "filled NAME"
//                     or, when a write fails, "cannot fill NAME: " and the reason (beyond
//                     the file size limit the tool ends by SIGXFSZ)
//   link TARGET NAME  makes NAME a symbolic link to TARGET, prints "linked NAME"
//   alloc N           takes N bytes of memory and touches them, prints "allocated N" or
//                     "cannot allocate N"
//   noterm            ignores SIGTERM from now on
//   interrupts N      after "quit" has been read, takes the next N lines as interrupts,
//                     prints each as "interrupt: LINE", then ends
//   crash             dies at once by a signal
//   quit              ends
// Anything else prints "unknown command: LINE".
//
// Environment: KELVO_STANDIN_START_LINE replaces the start line "<kelvo>";
// KELVO_STANDIN_ONE_WRITE=1 holds all output back and writes it, start line first, in one
// single write when the tool ends; KELVO_STANDIN_RECORD names a file where the tool appends
// "start PID" before its start line and "end PID" just before it ends (one write each, so
// the lines of tools running at once keep the order in which they happened).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace {

bool one_write = false;
std::string held;  // output held back in one-write mode

void record(const char* event) {
    const char* path = std::getenv("KELVO_STANDIN_RECORD");
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string line = std::string(event) + " " + std::to_string(getpid()) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::_Exit(3);  // the reader has gone: nothing left to do
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void out(std::string_view bytes) {
    if (one_write) {
        held.append(bytes);
    } else {
        write_all(1, bytes);
    }
}

void end(int status) {
    if (one_write) {
        write_all(1, held);
    }
    record("end");
    std::exit(status);
}

unsigned long long number(std::string_view text) {
    unsigned long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void print_bytes(unsigned long long count) {
    static constexpr std::string_view pattern = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    std::string block;
    block.reserve(65536 + pattern.size());
    unsigned long long done = 0;
    while (done < count) {
        block.clear();
        while (block.size() < 65536 && done + block.size() < count) {
            const auto at = (done + block.size()) % pattern.size();
            const auto take = std::min<unsigned long long>(
                {pattern.size() - at, 65536 - block.size(), count - done - block.size()});
            block.append(pattern.substr(at, take));
        }
        out(block);
        done += block.size();
    }
}

void cat(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        out("cannot open " + name + "\n");
        return;
    }
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    out(content);
}

void fill_file(std::string_view rest) {
    static constexpr std::string_view pattern = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    const auto blank = rest.find(' ');
    const std::string name(rest.substr(0, blank));
    unsigned long long left = blank == std::string_view::npos ? 0 : number(rest.substr(blank + 1));
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        out("cannot fill " + name + ": " + std::strerror(errno) + "\n");
        return;
    }
    for (; left > 0; --left) {
        if (std::fputc(pattern[left % pattern.size()], file) == EOF) {
            break;
        }
    }
    const bool written = left == 0 && std::fflush(file) == 0;
    const int error = errno;
    std::fclose(file);
    out(written ? "filled " + name + "\n"
                : "cannot fill " + name + ": " + std::strerror(error) + "\n");
}

void link_file(std::string_view rest) {
    const auto blank = rest.find(' ');
    const std::string target(rest.substr(0, blank));
    const std::string name(blank == std::string_view::npos ? "" : rest.substr(blank + 1));
    out(symlink(target.c_str(), name.c_str()) == 0 ? "linked " + name + "\n"
                                                   : "cannot link " + name + "\n");
}

void allocate(unsigned long long count) {
    char* memory = new (std::nothrow) char[count];
    if (memory == nullptr) {
        out("cannot allocate " + std::to_string(count) + "\n");
        return;
    }
    for (unsigned long long i = 0; i < count; i += 4096) {
        memory[i] = 1;
    }
    delete[] memory;
    out("allocated " + std::to_string(count) + "\n");
}

void write_file(std::string_view rest) {
    const auto blank = rest.find(' ');
    const std::string name(rest.substr(0, blank));
    const std::string_view text = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << text << '\n';
    out(file ? "wrote " + name + "\n" : "cannot write " + name + "\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* start_line = std::getenv("KELVO_STANDIN_START_LINE");
    const char* one = std::getenv("KELVO_STANDIN_ONE_WRITE");
    one_write = one != nullptr && std::string_view(one) == "1";
    record("start");
    out(std::string(start_line != nullptr ? start_line : "<kelvo>") + "\n");

    unsigned long long interrupts_wanted = 0;
    bool quit_seen = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (quit_seen) {
            out("interrupt: " + line + "\n");
            if (--interrupts_wanted == 0) {
                end(0);
            }
            continue;
        }
        const std::string_view view(line);
        const auto blank = view.find(' ');
        const std::string_view word = view.substr(0, blank);
        const std::string_view rest =
            blank == std::string_view::npos ? std::string_view() : view.substr(blank + 1);
        if (word == "quit") {
            if (interrupts_wanted == 0) {
                end(0);
            }
            quit_seen = true;
        } else if (word == "echo") {
            out(std::string(rest) + "\n");
        } else if (word == "stderr") {
            write_all(2, std::string(rest) + "\n");
        } else if (word == "args") {
            for (int i = 1; i < argc; ++i) {
                out(std::string("arg: ") + argv[i] + "\n");
            }
        } else if (word == "pwd") {
            char buffer[4096];
            out(std::string("pwd: ") + (getcwd(buffer, sizeof buffer) ? buffer : "?") + "\n");
        } else if (word == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(number(rest)));
        } else if (word == "cat") {
            cat(std::string(rest));
        } else if (word == "write") {
            write_file(rest);
        } else if (word == "bytes") {
            print_bytes(number(rest));
        } else if (word == "interrupts") {
            interrupts_wanted = number(rest);
            out("waiting for " + std::to_string(interrupts_wanted) + " interrupts\n");
        } else if (word == "fill") {
            fill_file(rest);
        } else if (word == "link") {
            link_file(rest);
        } else if (word == "alloc") {
            allocate(number(rest));
        } else if (word == "noterm") {
            signal(SIGTERM, SIG_IGN);
            out("ignoring SIGTERM\n");
        } else if (word == "crash") {
            kill(getpid(), SIGKILL);
        } else if (!line.empty()) {
            out("unknown command: " + line + "\n");
        }
    }
    end(0);
}
