// Runs one reader of the footprint model the way the program does and prints what it read,
// so that tests see the readers' messages, streams and exit statuses.
//   model_probe config CONFIG READELF ELF
//   model_probe mapping OUTPUT_MAPPING

#include <cstdio>
#include <string>

#include "footprint/config.h"
#include "reference/flatten.h"

using namespace footprint::reference;
using footprint::config;

namespace {

void print_config(const config& c) {
    std::printf("elf=%s\nreadelf=%s\n", c.elf_path.c_str(), c.readelf_path.c_str());
    // Each flag is printed before its value, so a setting that is absent can be told from one that
    // is defined as empty.
    std::printf("NON_APP_SECTION_REGEX=%d:%s\n", c.non_app_section_regex_defined,
                c.non_app_section_regex.c_str());
    std::printf("SYMBOL_REGEX=%d:%s\n", c.symbol_regex_defined, c.symbol_regex.c_str());
    std::printf("FREE_FLASH_SECTION=%d:%s\n", c.free_flash_section_defined,
                c.free_flash_section.c_str());
    std::printf("FREE_RAM_SECTION=%d:%s\n", c.free_ram_section_defined, c.free_ram_section.c_str());
    std::printf("PROGRAM_MEM=%d:%08x,%08x\n", c.program_mem_defined, c.program_mem_origin,
                c.program_mem_length);
    std::printf("PROGRAM_DATA=%d:%08x,%08x\n", c.program_data_defined, c.program_data_origin,
                c.program_data_length);
    std::printf("BOOTLOADER_AREA=%d:%08x,%08x\n", c.bootloader_area_defined,
                c.bootloader_area_origin, c.bootloader_area_length);
}

void print_symbols(const symbol_set& symbols) {
    for (const auto& s : symbols) {
        // Keep this layout equal to describe in model_output_mapping_test.cpp: the output expected
        // there is compared byte for byte.
        std::printf("[%s] %08x-%08x size %u%s%s%s source %s\n", s.get_name().c_str(),
                    s.get_start_physical_address(), s.get_end_physical_address(), s.get_size(),
                    s.is_size_set() ? " set" : "", s.is_pointer() ? " pointer" : "",
                    s.is_empty_area() ? " empty" : "", s.get_source().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments argv[1] is a null pointer, which must not reach std::string; the empty
    // mode falls through to the usage text.
    const std::string what = argc > 1 ? argv[1] : "";
    // argc counts the program name and the mode too, so 5 leaves the three paths. A wrong count
    // also ends at the usage text.
    if (what == "config" && argc == 5) {
        const config c(argv[2], argv[3], argv[4]);
        print_config(c);
        return 0;
    }
    if (what == "mapping" && argc == 3) {
        symbol_set symbols;
        // A failing parse ends the process here, so no partial set is printed.
        parse_output_mapping(argv[2], symbols);
        print_symbols(symbols);
        return 0;
    }
    std::fputs("usage: model_probe config CONFIG READELF ELF | mapping OUTPUT_MAPPING\n", stderr);
    // 2 sets a wrong call of the probe apart from the reader's own failure status, 1.
    return 2;
}
