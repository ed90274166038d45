/*
 * Turns the totals gathered by the analysis into one row per memory and the summary percentages.
 * Flash and RAM use arrive ready counted, while the bootloader's is requested here for its
 * configured area.
 */
#include "footprint/report_figures.h"

namespace footprint {

namespace {

report_figures::memory_use memory_use_of(const std::string& name, std::uint32_t origin,
                                         std::uint32_t length, std::uint32_t used) {
    // The values are positional and must follow the member order of memory_use. The length is
    // widened to 64 bits before the subtraction, so a length of 100 with 120 used gives -20 free
    // instead of wrapping.
    report_figures::memory_use m{name,
                                 origin,
                                 origin & memory_area::physical_mask,
                                 length,
                                 used,
                                 static_cast<std::int64_t>(length) - used,
                                 summary_percent(used, length),
                                 std::nullopt};
    if (length != 0) {
        // Computed from the signed free count, so an overfull memory shows a negative share: -20
        // of 100 gives -20 percent. A zero length skips the division and leaves the value absent.
        m.free_percent =
            static_cast<float>(static_cast<double>(m.free) * 100.0 / static_cast<double>(length));
    }
    return m;
}

// The bytes of the recorded sections (free-space sections left out) that lie within the
// bootloader area, counted as the flash and RAM use is.
std::uint32_t bootloader_used(const config& cfg, const analysis_result& analysis) {
    memory_area area("BOOTLOADER", cfg.bootloader_area_origin);
    area.set_size(cfg.bootloader_area_length);
    return analysis.used_within(area);
}

}  // namespace

report_figures::report_figures(const config& cfg, const analysis_result& analysis) {
    const std::uint32_t flash_size = analysis.flash.get_size();
    const std::uint32_t ram_size = analysis.ram.get_size();
    memories.push_back(
        memory_use_of("FLASH", cfg.program_mem_origin, flash_size, analysis.flash_used));
    memories.push_back(memory_use_of("RAM", cfg.program_data_origin, ram_size, analysis.ram_used));
    memories.push_back(memory_use_of("BOOTLOADER", cfg.bootloader_area_origin,
                                     cfg.bootloader_area_length, bootloader_used(cfg, analysis)));
    flash_percent = summary_percent(analysis.flash_used, flash_size);
    ram_percent = summary_percent(analysis.ram_used, ram_size);
    // Here use is what the free-space sections leave over: a size of 1000 with 300 free passes 700
    // of 1000.
    free_flash_percent = summary_percent(flash_size - analysis.free_flash, flash_size);
    free_ram_percent = summary_percent(ram_size - analysis.free_ram, ram_size);
}

}  // namespace footprint
