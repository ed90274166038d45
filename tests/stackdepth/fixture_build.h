#pragma once

#include <string>
#include <vector>

namespace test_support {

// The Debian cross compiler for the target, found on PATH.
inline const char* const mipsel_gcc = "mipsel-linux-gnu-gcc";

// Compiles `sources` (C or assembly, paths) with `flags` into `dir` and links them into
// `dir`/`name`: a static image without libraries, entry `_start`. Each C source leaves its
// .su and .ci files in `dir` (GCC's -fstack-usage and -fcallgraph-info=su). The test fails
// when a step fails; the image's path is returned either way.
std::string build_image(const std::string& dir, const std::string& name,
                        const std::vector<std::string>& sources,
                        const std::vector<std::string>& flags);

// The stackdepth fixture beside this file.
std::string stackdepth_fixture(const std::string& name);

}  // namespace test_support
