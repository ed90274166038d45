// Output mappings of any content into the analysis: every symbol read, none of them placed
// (there are no sections), must come out in order, each once.
#include <utility>

#include "footprint/config.h"
#include "footprint/parse_output_mapping.h"
#include "footprint/usage_analysis.h"
#include "fuzz/fuzz_support.h"

using namespace footprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = scratch_dir();
    static const bool ready = [&] {
        write_text(dir + "/footprint.cfg",
                   "NON_APP_SECTION_REGEX : ^x$\n"
                   "FREE_FLASH_SECTION : .FREE_FLASH\nFREE_RAM_SECTION : .FREE_RAM\n"
                   "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x00080000\n"
                   "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x00008000\n"
                   "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x00000BF0\n");
        return true;
    }();
    (void)ready;
    const std::string path = dir + "/app.output_mapping";
    write_input(path, data, size);
    run_reader([&] {
        const config cfg(dir + "/footprint.cfg", "readelf", "app.elf");
        symbol_list symbols;
        parse_output_mapping(path, symbols);
        usage_analysis analysis(cfg);
        analysis.take_mapping(std::move(symbols), 1);
        analysis.place_symbols({}, {}, 1);
        const symbol* previous = nullptr;
        for (const symbol& s : analysis.result().unplaced) {
            if (previous != nullptr && !in_order(*previous, s)) {
                __builtin_trap();
            }
            previous = &s;
        }
    });
    return 0;
}
