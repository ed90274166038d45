/*
 * Loads the settings of a run from a configuration file and offers the flash and RAM areas it
 * describes as memory areas. Construction does all the work: reading stores each value along with
 * a flag that it was seen, then the check goes over those flags. The area functions just combine
 * the stored origins and lengths.
 */
#include "footprint/config.h"

#include <cstdio>
#include <string_view>

#include "common/fatal.h"
#include "common/key_file.h"
#include "common/path_prep.h"
#include "common/regex.h"
#include "footprint/listing_number.h"

namespace footprint {

// Each path is kept twice, prepared and as given. read() must come before check(), which looks at
// the flags that read() sets.
config::config(const std::string& config_path, const std::string& readelf_path_,
               const std::string& elf_path_) {
    readelf_path = tools::prepare_path(readelf_path_);
    elf_path = tools::prepare_path(elf_path_);
    given_readelf_path = readelf_path_;
    given_elf_path = elf_path_;
    read(config_path);
    check(config_path);
}

config::~config() = default;

namespace {

memory_area range(const std::string& name, std::uint32_t origin, std::uint32_t length) {
    memory_area area(name, origin);
    area.set_size(length);
    return area;
}

}  // namespace

memory_area config::flash_range() const {
    return range("FLASH", program_mem_origin, program_mem_length);
}

memory_area config::ram_range() const {
    return range("RAM", program_data_origin, program_data_length);
}

void config::read(const std::string& config_path) {
    // Each entry ties a key to the field for its value and to the flag that check() passes on
    // later.
    const tools::key_file::key_entry keys[] = {
        {"NON_APP_SECTION_REGEX", &non_app_section_regex, &non_app_section_regex_defined},
        {"SYMBOL_REGEX", &symbol_regex, &symbol_regex_defined},
        {"FREE_FLASH_SECTION", &free_flash_section, &free_flash_section_defined},
        {"FREE_RAM_SECTION", &free_ram_section, &free_ram_section_defined},
    };
    // The pattern is anchored at both ends, so text after the last digit keeps a line from
    // matching. A line that fits is PROGRAM_MEM : ORIGIN = 0x1000, LENGTH = 0x200; blanks may
    // surround the colon and the equals signs but not precede the comma.
    const tools::regex region(
        "^(PROGRAM_MEM|PROGRAM_DATA|BOOTLOADER_AREA)[\\t ]*:[\\t ]*ORIGIN[\\t ]*=[\\t "
        "]*0x([[:xdigit:]]+),[\\t ]*LENGTH[\\t ]*=[\\t ]*0x([[:xdigit:]]+)$");
    tools::regex_match match;
    tools::key_file::read(config_path, keys, [&](std::string_view line) {
        if (!region.matches(line, match)) {
            return;
        }
        const std::string_view name = match.str(1);
        std::uint32_t origin = 0;
        std::uint32_t length = 0;
        // A value the 32-bit fields cannot hold is refused rather than cut.
        const auto refuse = [&](const char* field, std::string_view digits) {
            tools::fail(stderr, "Error : " + std::string(name) + " " + field + " 0x" +
                                    std::string(digits) + " does not fit in 32 bits in " +
                                    config_path + "\n");
        };
        // The pattern sets no limit on the number of digits, so a value such as 0x100000000, which
        // needs 33 bits, gets this far and has to be caught here.
        if (!read_listing_hex(match.str(2), origin)) {
            refuse("ORIGIN", match.str(2));
        }
        if (!read_listing_hex(match.str(3), length)) {
            refuse("LENGTH", match.str(3));
        }
        // The pattern admits three names, so the last branch can only be BOOTLOADER_AREA; a name
        // added there needs a branch here, or it would overwrite the bootloader fields. When an
        // area is given twice, the later line replaces the earlier one.
        if (name == "PROGRAM_MEM") {
            program_mem_origin = origin;
            program_mem_length = length;
            program_mem_defined = true;
        } else if (name == "PROGRAM_DATA") {
            program_data_origin = origin;
            program_data_length = length;
            program_data_defined = true;
        } else {
            bootloader_area_origin = origin;
            bootloader_area_length = length;
            bootloader_area_defined = true;
        }
    });
}

// Presence is judged by the flags and not by the values, so an origin of 0 still counts as
// defined. SYMBOL_REGEX is the one key passed with false.
void config::check(const std::string& config_path) const {
    const tools::key_file::presence keys[] = {
        {"NON_APP_SECTION_REGEX", non_app_section_regex_defined, true},
        {"SYMBOL_REGEX", symbol_regex_defined, false},
        {"FREE_FLASH_SECTION", free_flash_section_defined, true},
        {"FREE_RAM_SECTION", free_ram_section_defined, true},
        {"PROGRAM_MEM", program_mem_defined, true},
        {"PROGRAM_DATA", program_data_defined, true},
        {"BOOTLOADER_AREA", bootloader_area_defined, true},
    };
    tools::key_file::check(config_path, keys);
}

}  // namespace footprint
