#include "common/fatal.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace tools {

void fail(std::FILE* stream, std::string_view text) {
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    std::exit(1);
}

void fatal(std::string_view message) {
    std::string text(message);
    text += '\n';
    fail(stderr, text);
}

void finish(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace tools
