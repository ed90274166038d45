// Project databases of any content through the database load. Only the list of
// implementations is built: the paths it names are outside input and are not opened.
#include "fuzz/fuzz_support.h"
#include "pragmascan/b_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string db = scratch_dir() + "/project.db";
    write_input(db, data, size);
    run_reader([&] {
        pragmascan::b_parser parser(db, scratch_dir() + "/out.cfg",
                                    tools::regex(pragmascan::pragma_pattern),
                                    tools::regex(pragmascan::clause_pattern));
        parser.build_implementations_list();
    });
    return 0;
}
