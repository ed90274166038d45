// Model data group files of any content through valuehdr's reader.
#include "fuzz/fuzz_support.h"
#include "valuehdr/model_data_group.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/model_data_group.cfg";
    write_input(path, data, size);
    run_reader([&] {
        valuehdr::model_data_group group(path);
        for (const auto& name : group.get_constants()) {
            if (name.empty()) {
                __builtin_trap();  // every name is a non-empty run of non-blanks
            }
        }
    });
    return 0;
}
