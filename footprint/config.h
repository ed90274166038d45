#pragma once

#include <cstdint>
#include <string>

#include "footprint/memory_area.h"

namespace footprint {

// The analyser's configuration: its keys read from the key/value configuration file and
// the two program paths prepared for a command line. Read once; nothing changes it later.
class config {
  public:
    // Prepares the two paths, reads the file and checks the keys. Returns only when every
    // required key was read; otherwise prints the message and ends the program.
    config(const std::string& config_path, const std::string& readelf_path,
           const std::string& elf_path);
    ~config();

    // Prepared paths: blanks wrapped in double quotes unless the path begins with one.
    std::string elf_path;
    std::string readelf_path;
    // The two paths as given: readelf is started without a shell, with these as its words.
    // The prepared form cannot be turned back into them (" a" and "\" \"a" prepare alike).
    std::string given_elf_path;
    std::string given_readelf_path;

    std::string non_app_section_regex;
    std::string symbol_regex;
    std::string free_flash_section;
    std::string free_ram_section;

    // As written in the file, top bits included.
    std::uint32_t program_mem_origin = 0;
    std::uint32_t program_mem_length = 0;
    std::uint32_t program_data_origin = 0;
    std::uint32_t program_data_length = 0;
    std::uint32_t bootloader_area_origin = 0;
    std::uint32_t bootloader_area_length = 0;

    bool non_app_section_regex_defined = false;
    bool symbol_regex_defined = false;
    bool free_flash_section_defined = false;
    bool free_ram_section_defined = false;
    bool program_mem_defined = false;
    bool program_data_defined = false;
    bool bootloader_area_defined = false;

    // The FLASH range ("FLASH", from the PROGRAM_MEM origin with its length as size) and the
    // RAM range ("RAM", from PROGRAM_DATA); the areas keep the physical part of the origins.
    memory_area flash_range() const;
    memory_area ram_range() const;

  private:
    void read(const std::string& config_path);
    void check(const std::string& config_path) const;
};

}  // namespace footprint
