// bytetally: estimates the byte size of a MIPS32 assembly source without assembling it.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "bytetally/asm_size_counter.h"
#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/standard_options.h"

namespace {

void usage(const char* invoked) {
    tools::print(stdout, "Usage : ");
    tools::print(stdout, invoked);
    tools::print(stdout,
                 " [asm file] [-n]\n"
                 "[asm file] : MIPS32 assembly file\n"
                 "[-n] : optionnal, print only the file's byte size as result\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* invoked = argc > 0 && argv[0] != nullptr ? argv[0] : "bytetally";
    tools::answer_help_or_version(argc, argv, "bytetally", [&] { usage(invoked); });
    if (argc < 2) {
        usage(invoked);
        // Does not return, so argv[1] exists below.
        tools::finish(1);
    }
    tools::line_reader input;
    if (!input.open(argv[1])) {
        tools::fail(stdout, "Input file did not open\n");
    }
    bytetally::asm_size_counter counter;
    std::string_view line;
    // File order matters because .balign rounds up the running total: .byte then .balign 4 gives
    // 4, the reverse order gives 1.
    while (input.next(line)) {
        counter.add_line(line);
    }
    // Only the second argument is compared, so -n placed first is opened as the file.
    if (argc > 2 && std::strcmp(argv[2], "-n") == 0) {
        std::printf("%u\n", counter.total());
    } else {
        std::printf("Size : %u bytes\n", counter.total());
    }
    // Flushes the printed size and turns a failed write into exit status 1, which a plain return
    // would miss.
    tools::finish(0);
}
