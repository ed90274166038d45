// Model data group files of any content through placeplan's reader.
#include "fuzz/fuzz_support.h"
#include "placeplan/model_data_group.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/model_data_group.cfg";
    write_input(path, data, size);
    run_reader([&] { placeplan::model_data_group group(path); });
    return 0;
}
