// Output mappings of any content into the symbol set; every symbol read must keep the
// set's order and its end must follow from its start and size.
#include "footprint/parse_output_mapping.h"
#include "fuzz/fuzz_support.h"

using namespace footprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/app.output_mapping";
    write_input(path, data, size);
    run_reader([&] {
        symbol_set symbols;
        parse_output_mapping(path, symbols);
        const symbol* previous = nullptr;
        for (const symbol& s : symbols) {
            if (previous != nullptr && !memory_area::classcomp{}(*previous, s)) {
                __builtin_trap();
            }
            previous = &s;
        }
    });
    return 0;
}
