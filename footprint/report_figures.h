#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "footprint/analysis_result.h"
#include "footprint/config.h"

namespace footprint {

// The figures that the JSON and HTML reports show beside the sections and symbols: each
// memory with its use, and the two usage figures of the printed summary.
struct report_figures {
    struct memory_use {
        std::string name;      // "FLASH", "RAM" or "BOOTLOADER"
        std::uint32_t origin;  // as written in the configuration
        std::uint32_t start;   // physical
        std::uint32_t length;
        std::uint32_t used;  // bytes of the recorded sections that lie within it
        std::int64_t free;   // length - used, below 0 when more than the length is used
        std::optional<float> used_percent;  // absent for a length of 0
        std::optional<float> free_percent;
    };
    // FLASH, RAM, BOOTLOADER.
    std::vector<memory_use> memories;

    // The printed summary, "According to known program sections" and "According to free
    // space sections", with its percentages as printed (absent for a length of 0).
    std::optional<float> flash_percent;
    std::optional<float> ram_percent;
    std::optional<float> free_flash_percent;
    std::optional<float> free_ram_percent;

    report_figures(const config& cfg, const analysis_result& analysis);
};

}  // namespace footprint
