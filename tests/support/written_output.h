#pragma once

#include <cstdio>
#include <string>

#include "common/output_file.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace test_support {

// What `write` puts into a fresh output file, read back from the disk.
template <class Writer>
std::string written(Writer write) {
    temp_dir dir;
    const std::string path = dir.file("out");
    tools::output_file out(path, {}, {stderr, "cannot open\n"}, {stderr, "cannot write\n"});
    write(out);
    out.close();
    return read_file(path).value_or("<none>");
}

}  // namespace test_support
