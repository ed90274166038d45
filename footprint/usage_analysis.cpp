#include "footprint/usage_analysis.h"

#include <iomanip>
#include <optional>
#include <string>
#include <utility>

#include "footprint/section_index.h"

namespace footprint {

namespace {

// part x 100 / whole in double precision, then single precision. A range of size 0 has no
// finite share; it is shown as 0.
float percent(std::uint32_t part, std::uint32_t whole) {
    if (whole == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

}  // namespace

usage_analysis::usage_analysis(const config& cfg)
    : cfg_(cfg), flash_(cfg.flash_range()), ram_(cfg.ram_range()) {}

void usage_analysis::place_symbols(symbol_set& symbols, section_set& sections) {
    section_index index(sections);
    while (!symbols.empty()) {
        place(symbols.extract(symbols.begin()), index, sections);
    }
}

void usage_analysis::place_symbols(symbol_set& symbols, const std::vector<listed_symbol>& listed,
                                   section_set& sections) {
    section_index index(sections);
    const memory_area::classcomp before;
    const std::string source = "[C] elf file";
    std::string name_text;  // reused: the symbol takes its own copy
    symbol_set scratch;     // gives a listed symbol a node of its own
    auto next = listed.begin();
    std::optional<symbol> from_listing;
    while (!symbols.empty() || from_listing || next != listed.end()) {
        if (!from_listing && next != listed.end()) {
            name_text.assign(next->name);
            from_listing.emplace(name_text, next->start());
            from_listing->set_size(next->size());
            from_listing->set_source(source);
            // Equal records (same start, size and name) are one symbol.
            const listed_symbol& taken = *next;
            while (next != listed.end() && !(taken < *next)) {
                ++next;
            }
        }
        // The mapping's symbols carry another source than the listing's: never equal.
        if (!symbols.empty() && (!from_listing || before(*symbols.begin(), *from_listing))) {
            place(symbols.extract(symbols.begin()), index, sections);
            continue;
        }
        scratch.insert(std::move(*from_listing));
        from_listing.reset();
        place(scratch.extract(scratch.begin()), index, sections);
    }
}

void usage_analysis::place(symbol_set::node_type node, section_index& index,
                           section_set& sections) {
    const symbol& s = node.value();
    const std::uint32_t start = s.get_start_physical_address();
    const std::uint32_t end = s.get_end_physical_address();
    const bool in_flash = flash_.contains(s);
    const bool in_ram = ram_.contains(s);
    // The node goes on into the section as it is: one search, no copy.
    auto placed = index.place(sections, std::move(node));
    if (placed.container == nullptr) {
        unplaced_.insert(unplaced_.end(), std::move(placed.rest));
        return;
    }
    const bool in_crc = placed.container->get_name() == ".CRC";
    if (in_flash && !in_crc) {
        program_.widen(start, end);
    } else if (in_ram) {
        data_.widen(start, end);
    }
}

void usage_analysis::build_section_memory(section_set& sections) {
    recorded_sections_.reserve(sections.size());
    while (!sections.empty()) {
        auto node = sections.extract(sections.begin());
        recorded_sections_.emplace_back(static_cast<const memory_area&>(node.value()));
        section_memory_.insert(std::move(node.value()));
    }
}

void usage_analysis::count_usage() {
    for (const block<section>& b : section_memory_.get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            if (s.get_name() == cfg_.free_flash_section) {
                free_flash_ = s.get_size();
            } else if (s.get_name() == cfg_.free_ram_section) {
                free_ram_ = s.get_size();
            }
            if (flash_.contains(s) && !s.is_empty_area()) {
                flash_used_ += s.get_size();
            } else if (ram_.contains(s) && !s.is_empty_area()) {
                ram_used_ += s.get_size();
            }
        }
    }
}

void usage_analysis::print_summary(std::ostream& out) const {
    const std::uint32_t flash_size = flash_.get_size();
    const std::uint32_t ram_size = ram_.get_size();
    out << "\n"
        << "  -------Estimated-memory-usage-------\n"
        << std::fixed << std::setprecision(2) << "  According to known program sections\n"
        << "  Flash memory usage           " << percent(flash_used_, flash_size) << "%\n"
        << "   - " << flash_used_ << " / " << flash_size << " bytes\n"
        << "  RAM memory usage             " << percent(ram_used_, ram_size) << "%\n"
        << "   - " << ram_used_ << " / " << ram_size << " bytes\n"
        << "  ------------------------------------\n"
        << "  According to free space sections\n"
        << "  Flash memory usage           " << percent(flash_size - free_flash_, flash_size)
        << "%\n"
        << "   - FREE_FLASH_SECTION   " << free_flash_ << " bytes\n"
        << "  RAM memory usage             " << percent(ram_size - free_ram_, ram_size) << "%\n"
        << "   - FREE_RAM_SECTION     " << free_ram_ << " bytes\n"
        << "  ------------------------------------\n"
        << "\n";
}

}  // namespace footprint
