#include "common/fatal.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace tools {

namespace {
exit_handler current_handler = nullptr;
cleanup_handler current_cleanup = nullptr;

void clean_up() {
    if (current_cleanup != nullptr) {
        const cleanup_handler handler = current_cleanup;
        current_cleanup = nullptr;
        handler();
    }
}

[[noreturn]] void end(int status) {
    if (current_handler != nullptr) {
        current_handler(status);
    }
    std::exit(status);
}
}  // namespace

void set_exit_handler(exit_handler handler) {
    current_handler = handler;
}

void set_cleanup_handler(cleanup_handler handler) {
    current_cleanup = handler;
}

void fail(std::FILE* stream, std::string_view text) {
    clean_up();
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    end(1);
}

void fatal(std::string_view message) {
    std::string text(message);
    text += '\n';
    fail(stderr, text);
}

void finish(int status) {
    clean_up();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    end(status);
}

}  // namespace tools
