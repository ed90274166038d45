/*
 * Feeds small mapping texts to parse_output_mapping and compares the symbols it adds to a
 * symbol_set, rendered as text. Accepted and skipped lines are checked in process: read_mapping
 * writes a temporary file, parses it and describes the resulting set. Input that ends the reader
 * goes through the separate model_probe program, so that exit status, standard output and standard
 * error can be checked one by one.
 */
#include "reference/flatten.h"
#include "reference/symbol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using namespace footprint::reference;
using footprint::config;

namespace {

// TOOLS_BUILD_DIR comes from the build, and the probe must already be built there, as the tests
// only start it.
const std::string probe = std::string(TOOLS_BUILD_DIR) + "/tests-bin/model_probe";

std::string describe(const symbol& s) {
    // The fixed part needs at most 60 bytes with 32-bit values and all three flags, terminator
    // included. Name and source are joined outside the buffer because their length has no bound.
    char text[128];
    std::snprintf(text, sizeof text, "%08x-%08x size %u%s%s%s source ",
                  s.get_start_physical_address(), s.get_end_physical_address(), s.get_size(),
                  s.is_size_set() ? " set" : "", s.is_pointer() ? " pointer" : "",
                  s.is_empty_area() ? " empty" : "");
    return "[" + s.get_name() + "] " + text + s.get_source();
}

std::vector<std::string> read_mapping(const std::string& text) {
    test_support::temp_dir dir;
    const std::string path = dir.file("app.output_mapping");
    test_support::write_file(path, text);
    symbol_set symbols;
    parse_output_mapping(path, symbols);
    std::vector<std::string> out;
    // Symbols come out in set order, lower start first and then the wider range, so the expected
    // lists follow that order and not the order of the lines.
    for (const auto& s : symbols) {
        out.push_back(describe(s));
    }
    return out;
}

const std::string from = " source [B] output mapping";

// Physical addresses drop the segment bits: 0x9D000010 becomes 0x1d000010 and with size 12 ends at
// 0x1d00001b. An end is start + size - 1, so size 0 at 0x10 ends at 0xf. The blank before a name
// is needed even if the name is empty: "= 0x10 ~ 4 " gives a nameless symbol, while the same text
// without its last blank is skipped.
TEST(OutputMapping, Forms) {
    struct {
        const char* label;
        std::string text;
        std::vector<std::string> symbols;
    } cases[] = {
        {"plain in KSEG0", "= 0x80000000 main\n", {"[main] 00000000-00000000 size 0" + from}},
        {"sized without a blank after =",
         "=0x80000000 ~ 4 counter\n",
         {"[counter] 00000000-00000003 size 4 set" + from}},
        {"pointer in KSEG1",
         "= 0xA0000000 * table\n",
         {"[table] 00000000-00000000 size 0 pointer" + from}},
        {"tabs everywhere",
         "=\t0x9D000010\t~\t12\tbuf\n=\t0x9D000100\t*\tp\n",
         {"[buf] 1d000010-1d00001b size 12 set" + from,
          "[p] 1d000100-1d000100 size 0 pointer" + from}},
        {"several blanks",
         "=   0x9d00abcd  ~  2   f\n",
         {"[f] 1d00abcd-1d00abce size 2 set" + from}},
        {"CRLF line ends",
         "= 0x10 a\r\n= 0x20 ~ 1 b\r\n",
         {"[a] 00000010-00000010 size 0" + from, "[b] 00000020-00000020 size 1 set" + from}},
        {"sized with an empty name", "= 0x10 ~ 4 \n", {"[] 00000010-00000013 size 4 set" + from}},
        {"plain with an empty name", "= 0x10 \n", {"[] 00000010-00000010 size 0" + from}},
        {"pointer with an empty name",
         "= 0x10 * \t\n",
         {"[] 00000010-00000010 size 0 pointer" + from}},
        {"a lone marker is a plain name",
         "= 0x10 ~\n= 0x20 *\n",
         {"[~] 00000010-00000010 size 0" + from, "[*] 00000020-00000020 size 0" + from}},
        {"size 0", "= 0x10 ~ 0 z\n", {"[z] 00000010-0000000f size 0 set" + from}},
        {"largest size",
         "= 0x0 ~ 4294967295 all\n",
         {"[all] 00000000-fffffffe size 4294967295 set" + from}},
        {"leading zeros",
         "= 0x0000000080000010 ~ 00000000004 z\n",
         {"[z] 00000010-00000013 size 4 set" + from}},
        {"duplicates held once",
         "= 0x10 ~ 4 a\n= 0x10 ~ 4 a\n= 0x80000010 ~ 4 a\n",
         {"[a] 00000010-00000013 size 4 set" + from}},
        {"same name, other range kept",
         "= 0x10 a\n= 0x10 ~ 4 a\n",
         {"[a] 00000010-00000013 size 4 set" + from, "[a] 00000010-00000010 size 0" + from}},
        {"refused lines",
         "= 0x10 main \n= 10 main\n= 0X10 main\n=0x10main\n = 0x10 a\nx= 0x10 a\n"
         "= 0x10 ~ 4\n= 0x10 ~ x4 a\n= 0x10 ~4 a\n= 0x10 * p q\n= 0x10 a b\n= 0x a\n"
         "= 0xg0 a\n# comment\n\n==0x10 a\n",
         {}},
        {"last line without a line end",
         "# header\n= 0x10 last",
         {"[last] 00000010-00000010 size 0" + from}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_mapping(c.text), c.symbols) << c.label;
    }
}

TEST(OutputMapping, AddsToTheSetInPlace) {
    test_support::temp_dir dir;
    const std::string path = dir.file("app.output_mapping");
    test_support::write_file(path, "= 0x10 ~ 4 a\n");
    symbol_set symbols;
    // Equals the mapping line in name, start and size, so the two differ only by source. Source is
    // part of the order, hence both are kept, with [B] before [C].
    symbol elf("a", 0x10);
    elf.set_size(4);
    elf.set_source("[C] elf file");
    symbols.insert(elf);
    parse_output_mapping(path, symbols);
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols.begin()->get_source(), "[B] output mapping");
    EXPECT_EQ(std::next(symbols.begin())->get_source(), "[C] elf file");
}

TEST(OutputMapping, Failures) {
    struct {
        const char* label;
        std::string text;
        std::string err;  // "<MAP>" stands for the path
    } cases[] = {
        {"address beyond 32 bits", "# header\n= 0x10 a\n= 0x1FFFFFFFF big\n",
         "Error : address 0x1FFFFFFFF does not fit in 32 bits, at line 3 of <MAP>\n"},
        {"pointer address beyond 32 bits", "= 0x123456789ab * p\n",
         "Error : address 0x123456789ab does not fit in 32 bits, at line 1 of <MAP>\n"},
        {"size beyond 32 bits", "\n\n= 0x10 ~ 4294967296 big\n",
         "Error : size 4294967296 does not fit in 32 bits, at line 3 of <MAP>\n"},
        {"very long size", "= 0x10 ~ 99999999999999999999999999 big\n",
         "Error : size 99999999999999999999999999 does not fit in 32 bits, at line 1 of <MAP>\n"},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        const std::string path = dir.file("app.output_mapping");
        test_support::write_file(path, c.text);
        const auto run = test_support::run({probe, "mapping", path});
        EXPECT_EQ(run.status, 1) << c.label;
        std::string err = c.err;
        // The path is known only at run time. Each expected text must hold the five-character
        // mark, as replace throws if find returns npos.
        err.replace(err.find("<MAP>"), 5, path);
        EXPECT_EQ(run.err, err) << c.label;
        // Nothing is printed even when a good line came before the bad one, as the probe prints
        // only after the whole parse.
        EXPECT_EQ(run.out, "") << c.label;
    }
    test_support::temp_dir dir;
    // One path was never written and the other is a directory; both must give the same message, on
    // standard output rather than standard error.
    for (const std::string& path : {dir.file("absent.output_mapping"), dir.path()}) {
        const auto run = test_support::run({probe, "mapping", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Couldn't open [input.map_gen] file, at " + path + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(OutputMapping, SilentOnSuccess) {
    test_support::temp_dir dir;
    const std::string path = dir.file("app.output_mapping");
    test_support::write_file(path, "= 0x80000000 main\n= 0x9D000000 ~ 16 code\n");
    const auto run = test_support::run({probe, "mapping", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "[main] 00000000-00000000 size 0 source [B] output mapping\n"
              "[code] 1d000000-1d00000f size 16 set source [B] output mapping\n");
}

}  // namespace
