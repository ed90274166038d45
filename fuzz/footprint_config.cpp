// Configuration files of any content through footprint's keys, region lines and checks.
#include "footprint/config.h"
#include "fuzz/fuzz_support.h"

using namespace footprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/footprint.cfg";
    write_input(path, data, size);
    run_reader([&] { config cfg(path, "/usr/bin/read elf", "\"my image.elf\""); });
    return 0;
}
