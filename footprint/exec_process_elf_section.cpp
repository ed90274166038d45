/*
 * Reads the section headers that readelf prints and records in `sections` the ones the analysis
 * needs, each with its address, size and memory. The configured names and regex are checked first;
 * then the pattern picks the fields out of each line, read_listing_hex turns them into 32-bit
 * numbers, and the section is placed against the flash and RAM ranges. A failed check ends the
 * program through tools::fail, so a return means that at least one header line matched.
 */
#include "footprint/exec_process_elf_section.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/regex.h"
#include "footprint/listing_number.h"
#include "footprint/readelf_listing.h"

namespace footprint {

namespace {

// Name, address and size of a section header line. The size takes every digit of its field,
// so that sections of 16 MiB and more keep their real size.
const char* const section_line =
    "^(?:(?:.*?(\\.\\S+).*)|(?:.*))([A-Fa-f0-9]{8})[\\t ]+[A-Fa-f0-9]+[\\t ]+([A-Fa-f0-9]{6,})";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The whole hexadecimal field around `digits`: the pattern takes eight digits of the address
// field, which in a 64-bit listing is longer.
std::string_view whole_field(std::string_view line, std::string_view digits) {
    // `digits` must be a view into the buffer of `line`, since the offset comes from subtracting
    // pointers. In 0000000008000000 the pattern's greedy prefix leaves it the last eight digits,
    // 08000000, and the walk to the left takes in the eight zeros.
    std::size_t first = static_cast<std::size_t>(digits.data() - line.data());
    std::size_t last = first + digits.size();
    while (first > 0 && is_hex_digit(line[first - 1])) {
        --first;
    }
    while (last < line.size() && is_hex_digit(line[last])) {
        ++last;
    }
    return line.substr(first, last - first);
}

tools::regex non_app_pattern(const config& cfg) {
    try {
        return tools::regex(cfg.non_app_section_regex, tools::regex::mode::whole);
    } catch (const tools::regex_error&) {
        tools::fail(stderr, "An exception happened while setting the input regex " +
                                cfg.non_app_section_regex +
                                "\nit seems to be a wrong expression\n");
    }
}

memory_area range(const std::string& name, std::uint32_t origin, std::uint32_t length) {
    memory_area area(name, origin);
    area.set_size(length);
    return area;
}

// Unlike the five-argument beyond_32_bits of listing_number.h, which only builds a text, this
// overload ends the program. It adds the "0x" itself, so `text` comes as bare digits.
[[noreturn]] void beyond_32_bits(const char* what, std::string_view text, std::string_view name,
                                 const readelf_listing& listing) {
    tools::fail(stderr, std::string("ERROR : ") + what + " 0x" + std::string(text) +
                            " of section \"" + std::string(name) +
                            "\" does not fit in 32 bits, in the listing of command " +
                            listing.command() + "\n");
}

}  // namespace

void exec_process_elf_section(const config& cfg, section_set& sections) {
    const tools::regex line_pattern(section_line);
    const tools::regex non_app = non_app_pattern(cfg);
    // A free section's name must not match the non-app regex, or the last branch of the loop would
    // also take it as a non-app section. Both names are tested before the listing is opened.
    if (non_app.matches(cfg.free_flash_section)) {
        tools::fail(stderr, "ERROR : Free flash section match non app secton regex\n");
    }
    if (non_app.matches(cfg.free_ram_section)) {
        tools::fail(stderr, "ERROR : Free flash ram match non app secton regex\n");
    }
    const memory_area flash = range("FLASH", cfg.program_mem_origin, cfg.program_mem_length);
    const memory_area ram = range("RAM", cfg.program_data_origin, cfg.program_data_length);

    readelf_listing listing(cfg, "-S");
    tools::regex_match match;
    bool matched = false;
    std::string_view line;
    while (listing.next(line)) {
        if (!line_pattern.matches(line, match)) {
            continue;
        }
        matched = true;
        const std::string name(match.str(1));
        const std::string_view address_text = whole_field(line, match.str(2));
        std::uint32_t address = 0;
        // The value counts, not the number of digits: 0000000008000000 is read as 0x08000000,
        // while 0000000100000000 is refused.
        if (!read_listing_hex(address_text, address)) {
            beyond_32_bits("Address", address_text, name, listing);
        }
        std::uint32_t size = 0;
        if (!read_listing_hex(match.str(3), size)) {
            beyond_32_bits("Size", match.str(3), name, listing);
        }
        section s(name, address);
        s.set_size(size);

        // The free section has to lie inside flash before it is recorded as an empty area. It is
        // inserted as a copy because the tests below still use `s`.
        if (name == cfg.free_flash_section) {
            if (!flash.contains(s)) {
                tools::fail(stderr, "ERROR : Inconsistency in free flash section location");
            }
            s.set_source("FLASH");
            s.set_is_empty_area(true);
            sections.insert(s);
        }
        if (name == cfg.free_ram_section) {
            if (!ram.contains(s)) {
                tools::fail(stderr, "ERROR : Inconsistency in free ram section location\n");
            }
            s.set_source("RAM");
            s.set_is_empty_area(true);
            sections.insert(s);
        }
        // A section outside both ranges is still recorded, with its source left as it was. A free
        // section that follows the convention gets here too and keeps its empty-area mark. The
        // move comes last, as `s` is not used after it.
        if (s.follows_convention() || non_app.matches(name)) {
            if (flash.contains(s)) {
                s.set_source("FLASH");
            } else if (ram.contains(s)) {
                s.set_source("RAM");
            }
            sections.insert(std::move(s));
        }
    }
    listing.finish();
    // Matched lines count here, not recorded sections: a listing whose sections were all passed
    // over is no error.
    if (!matched) {
        tools::fail(stderr,
                    "ERROR : Didn't get any match in the .elf section search with command " +
                        listing.command() + "\n");
    }
}

}  // namespace footprint
