// Images of any content into the reader of their debug information (libdw): every answer
// names one of the units it found, and an image it cannot read has its note.
#include "footprint/debug_sources.h"
#include "fuzz/fuzz_support.h"

using namespace footprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/app.elf";
    write_input(path, data, size);
    run_reader([&] {
        const debug_sources sources(path);
        // A note exactly when no unit was found.
        if (sources.available() != sources.note().empty()) {
            __builtin_trap();
        }
        for (const std::uint32_t address : {0x0u, 0x1D000000u, 0x1FC00000u, 0x1FFFFFFFu, 0x100u}) {
            const auto file = sources.file_of(address);
            if (file && *file >= sources.files().size()) {
                __builtin_trap();
            }
        }
    });
    return 0;
}
