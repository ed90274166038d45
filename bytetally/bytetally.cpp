// bytetally: estimates the byte size of a MIPS32 assembly source without assembling it.

#include <cstdio>
#include <string>
#include <string_view>

#include "bytetally/asm_size_counter.h"
#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/program_arguments.h"

namespace {

std::string usage(std::string_view invoked) {
    return "Usage : " + std::string(invoked) +
           " [asm file] [-n]\n"
           "[asm file] : MIPS32 assembly file\n"
           "[-n] : optionnal, print only the file's byte size as result\n";
}

}  // namespace

int main(int argc, char** argv) {
    const tools::program_arguments args(argc, argv, "bytetally", usage);
    args.require(1);
    tools::line_reader input;
    if (!input.open(args[0])) {
        tools::fail(stdout, "Input file did not open\n");
    }
    bytetally::asm_size_counter counter;
    std::string_view line;
    while (input.next(line)) {
        counter.add_line(line);
    }
    if (args.value_or(1, "") == "-n") {
        std::printf("%u\n", counter.total());
    } else {
        std::printf("Size : %u bytes\n", counter.total());
    }
    tools::finish(0);
}
