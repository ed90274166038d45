// Configuration files of any content through placeplan's keys and checks.
#include "fuzz/fuzz_support.h"
#include "placeplan/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/placeplan.cfg";
    write_input(path, data, size);
    run_reader([&] {
        placeplan::config cfg(path, "model data group.cfg", "readelf", "\"my image.elf\"");
        if (cfg.r1_fn_section.empty() && cfg.r1_fn_section_defined) {
            __builtin_trap();  // a value is a non-empty run of non-blanks
        }
    });
    return 0;
}
