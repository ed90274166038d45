/*
 * Adds up section sizes within a memory area and prints the usage of flash and RAM in two ways:
 * from the used-byte counters, and from each memory's size less its free space. The summary reads
 * the stored counters and does not compute them, so they must be filled before it is printed.
 */
#include "footprint/analysis_result.h"

#include <iomanip>

namespace footprint {

std::optional<float> summary_percent(std::uint32_t part, std::uint32_t whole) {
    if (whole == 0) {
        return std::nullopt;
    }
    // In 32 bits, part x 100 would overflow for parts above 42,949,672; a double holds the product
    // exactly.
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

namespace {

// A range of size 0 has no finite share; the summary shows it as 0.
float percent(std::uint32_t part, std::uint32_t whole) {
    return summary_percent(part, whole).value_or(0.0f);
}

}  // namespace

std::uint32_t analysis_result::used_within(const memory_area& area,
                                           const memory_area* taken) const {
    std::uint32_t used = 0;
    for (const section& s : sections) {
        // A section that both areas contain is left out, so a caller can keep it from counting
        // twice.
        if (!s.is_empty_area() && area.contains(s) && (taken == nullptr || !taken->contains(s))) {
            used += s.get_size();
        }
    }
    return used;
}

void analysis_result::print_summary(std::ostream& out) const {
    const std::uint32_t flash_size = flash.get_size();
    const std::uint32_t ram_size = ram.get_size();
    // The fixed two-decimal format stays set on the stream after the call. With a size of 1000 and
    // 250 free, the second part shows 75.00%.
    out << "\n"
        << "  -------Estimated-memory-usage-------\n"
        << std::fixed << std::setprecision(2) << "  According to known program sections\n"
        << "  Flash memory usage           " << percent(flash_used, flash_size) << "%\n"
        << "   - " << flash_used << " / " << flash_size << " bytes\n"
        << "  RAM memory usage             " << percent(ram_used, ram_size) << "%\n"
        << "   - " << ram_used << " / " << ram_size << " bytes\n"
        << "  ------------------------------------\n"
        << "  According to free space sections\n"
        << "  Flash memory usage           " << percent(flash_size - free_flash, flash_size)
        << "%\n"
        << "   - FREE_FLASH_SECTION   " << free_flash << " bytes\n"
        << "  RAM memory usage             " << percent(ram_size - free_ram, ram_size) << "%\n"
        << "   - FREE_RAM_SECTION     " << free_ram << " bytes\n"
        << "  ------------------------------------\n"
        << "\n";
}

}  // namespace footprint
