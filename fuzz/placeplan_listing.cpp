// readelf listings of any content through the symbol and section passes, with the example
// configuration; the input mapping goes to /dev/null.
#include <cstdio>
#include <string_view>

#include "common/output_file.h"
#include "fuzz/fuzz_lines.h"
#include "fuzz/fuzz_support.h"
#include "placeplan/elf_passes.h"
#include "placeplan/symbol_placement.h"

// The config, group and pass objects are built anew for each input, so only the sink and the two
// files on disk outlive a call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = scratch_dir();
    // The initializer of a static local runs once per process: the first input writes both files,
    // and later inputs read them again.
    static const bool ready = [&] {
        write_text(dir + "/placeplan.cfg",
                   "R1_CHK_VAR_SECTION : .R1_CHK_VAR\nR1_NCHK_VAR_SECTION : .R1_NCHK_VAR\n"
                   "R1_FN_SECTION : .R1_FN\nSTRUCT_GLOBAL_CONSTANTS : g_global_constants\n"
                   "STRUCT_SAFETY_VARIABLES_SIZE : g_safety_variables_size\n"
                   "STRUCT_SAFETY_VARIABLES_ARRAY : g_safety_variables\n"
                   "SYMBOL_REGEX : ^shared__\\w+$\nSYMBOL_PTR_REGEX : ^ptr__(\\w+)$\n");
        write_text(dir + "/model_data_group.cfg",
                   "%constants cst_limits_i cst_wheel_i\n%no_checked_data ctx_ticks_i\n"
                   "%safety_data ctx_speed_i\n%pic_register reg_can_i\n");
        return true;
    }();
    (void)ready;
    // Static as well, so that /dev/null is opened once and not for each input.
    static tools::output_file sink("/dev/null", {}, {stderr, "cannot open /dev/null\n"},
                                   {stderr, "cannot write /dev/null\n"});
    run_reader([&] {
        placeplan::config cfg(dir + "/placeplan.cfg", dir + "/model_data_group.cfg", "readelf",
                              "app.elf");
        placeplan::model_data_group group(cfg.given_model_data_group_path);
        placeplan::symbol_placement symbols(cfg, group);
        placeplan::section_placement sections(cfg, group);
        // Both passes get the same line, so one input exercises the two together.
        for_each_line(data, size, [&](std::string_view line) {
            symbols.take(line, sink);
            sections.take(line);
        });
        // The closing steps come after the last line: sections must have taken the whole listing
        // before process_elf_section() works on it.
        symbols.finish(sink);
        placeplan::process_elf_section(sink, sections);
    });
    return 0;
}
