/*
 * Builds the small target programs that the stack tests examine, one compiler run per source and
 * then one link of all the objects. A failed step is recorded by EXPECT and does not stop the
 * sequence, so later steps may fail in turn.
 */
#include "fixture_build.h"

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace test_support {

std::string build_image(const std::string& dir, const std::string& name,
                        const std::vector<std::string>& sources,
                        const std::vector<std::string>& flags) {
    std::vector<std::string> objects;
    for (const std::string& source : sources) {
        const std::string base = source.substr(source.find_last_of('/') + 1);
        // The object takes the source's base name with its last extension replaced: /a/tasks.c
        // gives tasks.o in `dir`. Sources of one call therefore need distinct base names, or a
        // later object replaces an earlier one.
        const std::string object = dir + "/" + base.substr(0, base.find_last_of('.')) + ".o";
        std::vector<std::string> args = {mipsel_gcc,      "-march=mips32r2", "-msoft-float",
                                         "-mno-abicalls", "-fno-pic",        "-G0",
                                         "-ffreestanding"};
        // The caller's flags follow the fixed ones, so where GCC lets the last of two conflicting
        // options win, the caller decides.
        args.insert(args.end(), flags.begin(), flags.end());
        args.insert(args.end(), {"-c", source, "-o", object});
        run_options options;
        options.working_dir = dir;
        const run_result r = run(args, options);
        EXPECT_EQ(r.status, 0) << source << ": " << r.err;
        objects.push_back(object);
    }
    const std::string image = dir + "/" + name;
    std::vector<std::string> link = {mipsel_gcc, "-nostdlib", "-static",
                                     "-e",       "_start",    "-Wl,--build-id=none"};
    // The flags that choose the target (such as -EB) matter to the link too.
    for (const std::string& flag : flags) {
        if (flag == "-EB" || flag == "-EL") {
            link.push_back(flag);
        }
    }
    link.insert(link.end(), objects.begin(), objects.end());
    link.insert(link.end(), {"-o", image});
    const run_result r = run(link);
    EXPECT_EQ(r.status, 0) << r.err;
    return image;
}

std::string stackdepth_fixture(const std::string& name) {
    return std::string(FIXTURE_DIR) + "/fixtures/" + name;
}

}  // namespace test_support
