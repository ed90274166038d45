/*
 * Checks how a footprint configuration file is read, from splitting one line into key and value up
 * to the fields of a finished config. The line syntax is called directly, most file cases run the
 * model_probe program on a file written to a temporary directory, and the last test builds a
 * config in process. The separate program lets a file that ends the run be checked by exit status,
 * standard output and standard error. The string constants hold one valid line each, and the cases
 * leave out, replace or append lines.
 */
#include "footprint/config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/key_value_syntax.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using namespace footprint;

namespace {

// The probe must be built before these tests run. It is called with the word config, the settings
// file, the readelf path and the ELF path, in that order.
const std::string probe = std::string(TOOLS_BUILD_DIR) + "/tests-bin/model_probe";

// A key starts in the first column, and neither key nor value may hold a blank; blanks around the
// colon and at the end, a carriage return included, are dropped. Of several colons, the last one
// that leaves a blank-free key is the separator: "A:b:c" gives "A:b" and "c", but "A : b:c" gives
// "A" and "b:c", since "A : b" has blanks.
TEST(KeyValueSyntax, Lines) {
    struct {
        const char* line;
        bool is_key_value;
        const char* key;
        const char* value;
    } cases[] = {
        {"FREE_FLASH_SECTION : .free_flash", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"FREE_FLASH_SECTION\t: .free_flash", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"FREE_FLASH_SECTION:.free_flash", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"FREE_FLASH_SECTION \t :\t \t.free_flash", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"FREE_FLASH_SECTION : .free_flash \t ", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"FREE_FLASH_SECTION : .free_flash\r", true, "FREE_FLASH_SECTION", ".free_flash"},
        {"A:b:c", true, "A:b", "c"},
        {"A : b:c", true, "A", "b:c"},
        {"A:b : c", true, "A:b", "c"},
        {"free_flash_section : x", true, "free_flash_section", "x"},
        {" FREE_FLASH_SECTION : x", false, "", ""},
        {"\tFREE_FLASH_SECTION : x", false, "", ""},
        {"NON_APP_SECTION_REGEX : ^a b$", false, "", ""},
        {"KEY :", false, "", ""},
        {": value", false, "", ""},
        {"", false, "", ""},
        {"# just a comment", false, "", ""},
        {"PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x80000", false, "", ""},
        {"PROGRAM_MEM : ORIGIN=0x9D000000,LENGTH=0x80000", true, "PROGRAM_MEM",
         "ORIGIN=0x9D000000,LENGTH=0x80000"},
    };
    const tools::key_value_syntax syntax;
    for (const auto& c : cases) {
        // Both start with a text that no case expects, so a parse that reports success without
        // setting them fails the comparison.
        std::string_view key = "unchanged";
        std::string_view value = "unchanged";
        EXPECT_EQ(syntax.parse(c.line, key, value), c.is_key_value) << c.line;
        // For a refused line only the return value is checked; what key and value hold afterwards
        // is left open.
        if (c.is_key_value) {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

// The doubled backslash is C++ escaping: the file holds a single one. The pattern has no blanks,
// because a value with a blank is not taken as a key/value line.
const std::string non_app = "NON_APP_SECTION_REGEX : ^\\.(CRC|TEST_FLASH)$\n";
const std::string symbol_regex = "SYMBOL_REGEX : ^itr__.*$\n";
const std::string free_flash = "FREE_FLASH_SECTION : .free_flash\n";
const std::string free_ram = "FREE_RAM_SECTION : .free_ram\n";
// Region lines need the blanks around "=". Written as ORIGIN=0x9D000000,LENGTH=0x80000 the line
// counts as key/value, and PROGRAM_MEM stays undefined.
const std::string program_mem = "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x00080000\n";
const std::string program_data = "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x8000\n";
const std::string bootloader = "BOOTLOADER_AREA : ORIGIN = 0x9FC00000, LENGTH = 0xBF0\n";
// Globals of one source file are initialised in the order they are defined, so this must stay
// below the lines it joins. It ends with a line feed, which lets cases append further lines
// directly.
const std::string everything =
    non_app + symbol_regex + free_flash + free_ram + program_mem + program_data + bootloader;

// What the probe prints for the text above: the name, 1 or 0 for defined or not, then the value.
// Regions appear as origin and length in eight lower-case hex digits. It is searched for as one
// piece, so the order of the fields counts as well.
const std::string all_fields =
    "NON_APP_SECTION_REGEX=1:^\\.(CRC|TEST_FLASH)$\n"
    "SYMBOL_REGEX=1:^itr__.*$\n"
    "FREE_FLASH_SECTION=1:.free_flash\n"
    "FREE_RAM_SECTION=1:.free_ram\n"
    "PROGRAM_MEM=1:9d000000,00080000\n"
    "PROGRAM_DATA=1:a0000000,00008000\n"
    "BOOTLOADER_AREA=1:9fc00000,00000bf0\n";

// out_lines are looked for anywhere in standard output, while err must match standard error
// completely, so an unexpected extra message there fails the case.
struct config_case {
    const char* label;
    std::string text;
    int status;
    std::vector<std::string> out_lines;  // lines that standard output must hold
    std::string err;                     // standard error, with "<CFG>" for the path
};

// The search starts again from the beginning after each replacement, so it ends only if the path
// itself does not contain "<CFG>".
std::string with_path(std::string text, const std::string& path) {
    for (std::size_t at = text.find("<CFG>"); at != std::string::npos; at = text.find("<CFG>")) {
        text.replace(at, 5, path);
    }
    return text;
}

TEST(Config, ReadingAndChecks) {
    // Starts with a blank so that a key name can be put directly in front of it.
    const std::string missing = " not defined in <CFG>\n";
    // Later lines override earlier ones, but a region number beyond 32 bits ends the run even when
    // a valid line for the same key follows, as the BOOTLOADER_AREA case shows. It is the value
    // that counts, not the number of digits: sixteen digits with leading zeros pass. Only the
    // first missing key is named: without PROGRAM_DATA and BOOTLOADER_AREA the error mentions
    // PROGRAM_DATA. A missing SYMBOL_REGEX gives just an information line on standard output, and
    // the checks go on.
    const config_case cases[] = {
        {"everything", everything, 0, {all_fields}, ""},
        {"CRLF and a tab before the colon",
         "FREE_FLASH_SECTION\t: .flash_gap\r\n" + non_app + symbol_regex + free_ram + program_mem +
             program_data + bootloader,
         0,
         {"FREE_FLASH_SECTION=1:.flash_gap\n"},
         ""},
        {"last key wins",
         everything + "FREE_RAM_SECTION : .second\n" +
             "PROGRAM_DATA\t:\tORIGIN\t=\t0x00001000,\tLENGTH\t=\t0x2000\n",
         0,
         {"FREE_RAM_SECTION=1:.second\n", "PROGRAM_DATA=1:00001000,00002000\n"},
         ""},
        {"last line without a line end",
         non_app + symbol_regex + free_flash + free_ram + program_mem + program_data +
             "BOOTLOADER_AREA:ORIGIN=0x1,LENGTH=0x2\n" +
             "BOOTLOADER_AREA:ORIGIN = 0xbfc00000, LENGTH = 0x10",
         0,
         {"BOOTLOADER_AREA=1:bfc00000,00000010\n"},
         ""},
        {"comments and other lines are ignored",
         "# footprint settings\n\nSome words : with blanks\nUNKNOWN_KEY : 1\n" + everything,
         0,
         {all_fields},
         ""},
        {"value with a colon after a blank",
         everything + "FREE_FLASH_SECTION : a:b\n",
         0,
         {"FREE_FLASH_SECTION=1:a:b\n"},
         ""},
        {"unspaced colon in the value splits at the last colon",
         non_app + symbol_regex + "FREE_FLASH_SECTION:a:b\n" + free_ram + program_mem +
             program_data + bootloader,
         1,
         {},
         "Error : FREE_FLASH_SECTION" + missing},
        {"lower-case key",
         non_app + symbol_regex + "free_flash_section : .free_flash\n" + free_ram + program_mem +
             program_data + bootloader,
         1,
         {},
         "Error : FREE_FLASH_SECTION" + missing},
        {"indented key",
         non_app + symbol_regex + " FREE_FLASH_SECTION : .free_flash\n" + free_ram + program_mem +
             program_data + bootloader,
         1,
         {},
         "Error : FREE_FLASH_SECTION" + missing},
        {"value with a blank",
         "NON_APP_SECTION_REGEX : ^a b$\n" + symbol_regex + free_flash + free_ram + program_mem +
             program_data + bootloader,
         1,
         {},
         "Error : NON_APP_SECTION_REGEX" + missing},
        {"region with 0X",
         non_app + symbol_regex + free_flash + free_ram +
             "PROGRAM_MEM : ORIGIN = 0X9D000000, LENGTH = 0x80000\n" + program_data + bootloader,
         1,
         {},
         "Error : PROGRAM_MEM" + missing},
        {"region with a blank before the comma",
         non_app + symbol_regex + free_flash + free_ram +
             "PROGRAM_MEM : ORIGIN = 0x9D000000 , LENGTH = 0x80000\n" + program_data + bootloader,
         1,
         {},
         "Error : PROGRAM_MEM" + missing},
        {"region with a trailing blank",
         non_app + symbol_regex + free_flash + free_ram +
             "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x80000 \n" + program_data + bootloader,
         1,
         {},
         "Error : PROGRAM_MEM" + missing},
        {"region written without blanks is a key/value line",
         non_app + symbol_regex + free_flash + free_ram +
             "PROGRAM_MEM : ORIGIN=0x9D000000,LENGTH=0x80000\n" + program_data + bootloader,
         1,
         {},
         "Error : PROGRAM_MEM" + missing},
        {"region without blanks around the colon",
         non_app + symbol_regex + free_flash + free_ram +
             "PROGRAM_MEM:ORIGIN = 0x9d000000, LENGTH = 0x80000\n" + program_data + bootloader,
         0,
         {"PROGRAM_MEM=1:9d000000,00080000\n"},
         ""},
        {"region given twice",
         everything + "PROGRAM_MEM : ORIGIN = 0x1D000000, LENGTH = 0x1000\n",
         0,
         {"PROGRAM_MEM=1:1d000000,00001000\n"},
         ""},
        {"leading zeros beyond eight digits",
         everything + "PROGRAM_MEM : ORIGIN = 0x000000009D000000, LENGTH = 0x0000000000000010\n",
         0,
         {"PROGRAM_MEM=1:9d000000,00000010\n"},
         ""},
        {"origin beyond 32 bits",
         everything + "PROGRAM_MEM : ORIGIN = 0x19D000000, LENGTH = 0x10\n",
         1,
         {},
         "Error : PROGRAM_MEM ORIGIN 0x19D000000 does not fit in 32 bits in <CFG>\n"},
        {"length beyond 32 bits",
         "BOOTLOADER_AREA : ORIGIN = 0x0, LENGTH = 0x100000000\n" + everything,
         1,
         {},
         "Error : BOOTLOADER_AREA LENGTH 0x100000000 does not fit in 32 bits in <CFG>\n"},
        {"no SYMBOL_REGEX: information and the run goes on",
         non_app + free_flash + free_ram + program_mem + program_data + bootloader,
         0,
         {"Info : SYMBOL_REGEX not defined in <CFG>\n", "SYMBOL_REGEX=0:\n"},
         ""},
        {"empty file", "", 1, {}, "Error : NON_APP_SECTION_REGEX" + missing},
        {"first missing key only",
         symbol_regex + free_flash,
         1,
         {},
         "Error : NON_APP_SECTION_REGEX" + missing},
        {"information line, then the error",
         non_app + free_ram + program_mem + program_data + bootloader,
         1,
         {"Info : SYMBOL_REGEX not defined in <CFG>\n"},
         "Error : FREE_FLASH_SECTION" + missing},
        {"no FREE_RAM_SECTION",
         non_app + symbol_regex + free_flash + program_mem,
         1,
         {},
         "Error : FREE_RAM_SECTION" + missing},
        {"no PROGRAM_DATA",
         non_app + symbol_regex + free_flash + free_ram + program_mem,
         1,
         {},
         "Error : PROGRAM_DATA" + missing},
        {"no BOOTLOADER_AREA",
         non_app + symbol_regex + free_flash + free_ram + program_mem + program_data,
         1,
         {},
         "Error : BOOTLOADER_AREA" + missing},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        // The blank in the name checks that the settings path is opened and shown in messages
        // unchanged, without the quoting that the readelf and ELF paths get.
        const std::string path = dir.file("my settings.cfg");
        test_support::write_file(path, c.text);
        const auto run = test_support::run({probe, "config", path, "readelf", "image.elf"});
        EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.err;
        EXPECT_EQ(run.err, with_path(c.err, path)) << c.label;
        for (const auto& line : c.out_lines) {
            EXPECT_NE(run.out.find(with_path(line, path)), std::string::npos) << c.label << "\n"
                                                                              << run.out;
        }
        // The probe prints the prepared paths once it has a config, so their absence shows that
        // the run ended while the file was being read or checked. The search text also matches
        // "readelf=".
        if (c.status != 0) {
            EXPECT_EQ(run.out.find("elf="), std::string::npos) << c.label;
        }
    }
}

TEST(Config, UnreadableFile) {
    test_support::temp_dir dir;
    // A missing file and a directory given as the file must end in the same way.
    for (const std::string& path : {dir.file("absent.cfg"), dir.path()}) {
        const auto run = test_support::run({probe, "config", path, "readelf", "image.elf"});
        EXPECT_EQ(run.status, 1) << path;
        // This message goes to standard output, unlike the errors about keys, and standard error
        // stays empty.
        EXPECT_EQ(run.out, "Couldn't open [input.map_gen] file, at " + path + "\n");
        EXPECT_EQ(run.err, "");
    }
}

// Each blank in a path becomes a quoted blank, so a shell that joins adjacent quoted and plain
// text sees one argument: "a b c.elf" turns into a" "b" "c.elf. Two blanks in a row are quoted one
// by one. A path that already contains quotes is expected back unchanged, since quoting its blanks
// again would close the quotes around them.
TEST(Config, PreparedPaths) {
    struct {
        const char* readelf;
        const char* elf;
        const char* readelf_prepared;
        const char* elf_prepared;
    } cases[] = {
        {"C:\\My Tools\\readelf.exe", "build/app.elf", "C:\\My\" \"Tools\\readelf.exe",
         "build/app.elf"},
        {"/usr/bin/readelf", "\"my dir/a b.elf\"", "/usr/bin/readelf", "\"my dir/a b.elf\""},
        {"readelf", "two  blanks.elf", "readelf", "two\" \"\" \"blanks.elf"},
        {"readelf", "a b c.elf", "readelf", "a\" \"b\" \"c.elf"},
    };
    test_support::temp_dir dir;
    const std::string path = dir.file("footprint.cfg");
    // The settings have to be complete, because the probe prints the paths only when all checks
    // have passed.
    test_support::write_file(path, everything);
    for (const auto& c : cases) {
        const auto run = test_support::run({probe, "config", path, c.readelf, c.elf});
        ASSERT_EQ(run.status, 0) << run.err;
        // "elf=" is also the end of "readelf=", so the two prepared paths of a case must differ
        // for this search to tell the lines apart.
        EXPECT_NE(run.out.find(std::string("elf=") + c.elf_prepared + "\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(std::string("readelf=") + c.readelf_prepared + "\n"),
                  std::string::npos)
            << run.out;
    }
}

TEST(Config, InProcess) {
    test_support::temp_dir dir;
    const std::string path = dir.file("footprint.cfg");
    test_support::write_file(path, everything);
    // The order is settings file, readelf, ELF file, the same as on the probe's command line. The
    // three are all text, so swapping two of them would still compile.
    const config c(path, "/usr/bin/readelf", "my image.elf");
    EXPECT_EQ(c.elf_path, "my\" \"image.elf");
    EXPECT_EQ(c.readelf_path, "/usr/bin/readelf");
    EXPECT_EQ(c.non_app_section_regex, "^\\.(CRC|TEST_FLASH)$");
    EXPECT_EQ(c.symbol_regex, "^itr__.*$");
    EXPECT_EQ(c.free_flash_section, ".free_flash");
    EXPECT_EQ(c.free_ram_section, ".free_ram");
    // Regions are stored as numbers, so the leading zeros in the file's 0x00080000 make no
    // difference.
    EXPECT_EQ(c.program_mem_origin, 0x9D000000u);
    EXPECT_EQ(c.program_mem_length, 0x80000u);
    EXPECT_EQ(c.program_data_origin, 0xA0000000u);
    EXPECT_EQ(c.program_data_length, 0x8000u);
    EXPECT_EQ(c.bootloader_area_origin, 0x9FC00000u);
    EXPECT_EQ(c.bootloader_area_length, 0xBF0u);
    // Of these flags, symbol_regex_defined is the one that may be false in a config that passes
    // the checks; this file defines every key, so all must be true.
    EXPECT_TRUE(c.non_app_section_regex_defined && c.symbol_regex_defined &&
                c.free_flash_section_defined && c.free_ram_section_defined &&
                c.program_mem_defined && c.program_data_defined && c.bootloader_area_defined);
}

}  // namespace
