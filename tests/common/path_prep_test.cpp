/*
 * Checks that prepare_path puts quotes round each blank unless the path begins with a quote, and
 * that unquote_path removes one enclosing pair; a lone quote mark is no pair and stays.
 */
#include "common/path_prep.h"

#include <gtest/gtest.h>

TEST(PathPrep, PrepareAndUnquote) {
    struct {
        const char* path;
        const char* prepared;
        const char* unquoted;
    } cases[] = {
        {"/usr/bin/readelf", "/usr/bin/readelf", "/usr/bin/readelf"},
        {"my dir/a b.elf", "my\" \"dir/a\" \"b.elf", "my dir/a b.elf"},
        {"\"my dir/a.elf\"", "\"my dir/a.elf\"", "my dir/a.elf"},
        {"\"open only", "\"open only", "\"open only"},
        {"", "", ""},
        {"\"", "\"", "\""},
        {"\"\"", "\"\"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::prepare_path(c.path), c.prepared) << c.path;
        EXPECT_EQ(tools::unquote_path(c.path), c.unquoted) << c.path;
    }
}
