#pragma once

#include <string>
#include <vector>

#include "footprint/analysis_result.h"
#include "footprint/config.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace run_test {

// The example application built with the cross tools, its output mapping and configuration.
std::string example_image();
std::string example_mapping();
std::string example_config();

// The configuration of the crafted listings; a key given in `replaced` gets that line
// instead (an empty line drops the key).
struct config_lines {
    std::string non_app = "NON_APP_SECTION_REGEX : ^\\.(CRC|TEST_FLASH|stack)$";
    std::string symbol_regex = "SYMBOL_REGEX : ^_reset$";
    std::string free_flash = "FREE_FLASH_SECTION : .FREE_FLASH";
    std::string free_ram = "FREE_RAM_SECTION : .FREE_RAM";
    std::string program_mem = "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x80000";
    std::string program_data = "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x8000";
    std::string bootloader = "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x3000";

    std::string text() const;
};

// A line of the section header table as readelf -S -W prints it for a 32-bit image.
std::string section_line(int number, const std::string& name, const std::string& address,
                         const std::string& size);
// The null entry, the heading and the key to the flags around `lines`.
std::string section_listing(const std::vector<std::string>& lines);

// A line of the symbol table as readelf -s -W prints it.
std::string symbol_line(int number, const std::string& value, const std::string& size,
                        const std::string& name, const std::string& index = "1");
// The heading and the null entry before `lines`.
std::string symbol_listing(const std::vector<std::string>& lines);

// A readelf stand-in in a fresh directory, printing the listings it is given.
class fake_readelf {
  public:
    // `program_name` may hold blanks; the program is placed under the directory.
    explicit fake_readelf(const std::string& program_name = "readelf");

    void set_sections(const std::string& listing);
    void set_symbols(const std::string& listing);

    const std::string& program() const { return program_; }
    const std::string& dir() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The environment entry that points the stand-in at its listings.
    std::string env() const;
    // The arguments of every call so far, one word per element.
    std::vector<std::string> arguments() const;

  private:
    test_support::temp_dir dir_;
    std::string program_;
};

// What the job of the option word `option` (such as "-csv") prints and writes for
// `analysis`, as the program runs it: the stamp is "Sat Dec 19 00:00:00 2026", the paths
// "footprint.cfg", "none.elf" and "app.output_mapping"; the path of the file is shown as
// <path> in what it prints.
struct job_written {
    std::string printed;
    std::string file;
};
job_written run_job(const std::string& option, const footprint::config& cfg,
                    const footprint::analysis_result& analysis, unsigned threads = 1);

// Runs footprint with `args` (argv[1] onwards).
test_support::run_result footprint(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {});

}  // namespace run_test
