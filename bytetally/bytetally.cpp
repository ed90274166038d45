// bytetally: estimates the byte size of a MIPS32 assembly source without assembling it.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "bytetally/asm_size_counter.h"
#include "common/fatal.h"
#include "common/line_reader.h"

namespace {

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print("Usage : ");
        print(argc > 0 && argv[0] != nullptr ? argv[0] : "bytetally");
        print(" [asm file] [-n]\n");
        print("[asm file] : MIPS32 assembly file\n");
        print("[-n] : optionnal, print only the file's byte size as result\n");
        tools::finish(1);
    }
    tools::line_reader input;
    if (!input.open(argv[1])) {
        tools::fail(stdout, "Input file did not open\n");
    }
    bytetally::asm_size_counter counter;
    std::string_view line;
    while (input.next(line)) {
        counter.add_line(line);
    }
    if (argc > 2 && std::strcmp(argv[2], "-n") == 0) {
        std::printf("%u\n", counter.total());
    } else {
        std::printf("Size : %u bytes\n", counter.total());
    }
    tools::finish(0);
}
