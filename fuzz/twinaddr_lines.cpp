// Output mapping lines of any content through the placement line pattern and the default
// selection.
#include "fuzz/fuzz_lines.h"
#include "twinaddr/placement_selector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static twinaddr::placement_selector selector(tools::regex(
        "^(?:itr__\\w*|exec_replica|main_component__initialisation)$", tools::regex::mode::whole));
    for_each_line(data, size, [&](std::string_view line) {
        std::string_view address, name;
        if (selector.select(line, address, name)) {
            // The views must lie inside the line.
            if (address.data() < line.data() ||
                name.data() + name.size() > line.data() + line.size()) {
                __builtin_trap();
            }
        }
    });
    return 0;
}
