// Assembly lines of any content through the size rules.
#include "bytetally/asm_size_counter.h"
#include "fuzz/fuzz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Building the rules is costly; the total carries over between inputs, the rules do not.
    static bytetally::asm_size_counter counter;
    for_each_line(data, size, [&](std::string_view line) { counter.add_line(line); });
    return 0;
}
