// readelf listings of any content through the run's listing pipeline as the run uses it: the
// symbol listing read in parts on several threads (its first parts are small) and merged in
// slices, and what it kept through the placement of the analysis on several threads. The
// result does not depend on the threads, so a finding replays.
// cat stands in for readelf: with POSIXLY_CORRECT it prints the "image" (the fuzzer's bytes)
// and takes the listing options that follow for missing files.
#include <stdlib.h>

#include <utility>

#include "footprint/config.h"
#include "footprint/listing_pipeline.h"
#include "footprint/usage_analysis.h"
#include "fuzz/fuzz_support.h"

using namespace footprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = scratch_dir();
    static const bool ready = [&] {
        write_text(dir + "/footprint.cfg",
                   "NON_APP_SECTION_REGEX : ^\\.(CRC|TEST_FLASH|boot)$\n"
                   "SYMBOL_REGEX : ^(itr__\\w+|exec_replica)$\n"
                   "FREE_FLASH_SECTION : .FREE_FLASH\nFREE_RAM_SECTION : .FREE_RAM\n"
                   "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x00080000\n"
                   "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x00008000\n"
                   "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x00000BF0\n");
        setenv("POSIXLY_CORRECT", "1", 1);
        return true;
    }();
    (void)ready;
    write_input(dir + "/listing", data, size);
    run_reader([&] {
        config cfg(dir + "/footprint.cfg", "cat", dir + "/listing");
        // Several threads: the parts are read and placed as in a run.
        constexpr unsigned threads = 4;
        listing_pipeline listings(cfg, threads);
        listings.check_sections();
        usage_analysis analysis(cfg);
        analysis.take_mapping({}, threads);
        listings.check_symbols();
        analysis.place_symbols(std::move(listings.symbols()), std::move(listings.sections()),
                               threads);
        analysis.build_section_memory();
        analysis.count_usage();
    });
    return 0;
}
