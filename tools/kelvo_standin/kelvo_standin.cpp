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
//   interrupts N      after "quit" has been read, takes the next N lines as interrupts,
//                     prints each as "interrupt: LINE", then ends
//   crash             dies at once by a signal
//   quit              ends
// Anything else prints "unknown command: LINE".
//
// Environment: KELVO_STANDIN_START_LINE replaces the start line "<kelvo>";
// KELVO_STANDIN_ONE_WRITE=1 holds all output back and writes it, start line first, in one
// single write when the tool ends.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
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
        } else if (word == "crash") {
            kill(getpid(), SIGKILL);
        } else if (!line.empty()) {
            out("unknown command: " + line + "\n");
        }
    }
    end(0);
}
