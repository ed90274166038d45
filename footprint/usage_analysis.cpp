#include "footprint/usage_analysis.h"

#include <algorithm>
#include <iomanip>
#include <optional>
#include <string>
#include <utility>

#include "common/work_threads.h"
#include "footprint/section_index.h"

namespace footprint {

std::optional<float> summary_percent(std::uint32_t part, std::uint32_t whole) {
    if (whole == 0) {
        return std::nullopt;
    }
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

namespace {

// A range of size 0 has no finite share; the summary shows it as 0.
float percent(std::uint32_t part, std::uint32_t whole) {
    return summary_percent(part, whole).value_or(0.0f);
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

namespace {

const std::string& listing_source() {
    static const std::string source = "[C] elf file";
    return source;
}

symbol symbol_of(const listed_symbol& k, std::string& name_text) {
    name_text.assign(k.name);
    symbol s(name_text, k.start());
    s.set_size(k.size());
    s.set_source(listing_source());
    return s;
}

}  // namespace

void usage_analysis::place_symbols(symbol_set& symbols, const std::vector<listed_symbol>& listed,
                                   section_set& sections, unsigned threads) {
    // Each symbol goes to the first section that contains it whatever the others do, and a
    // section's symbols memory depends only on the order in which its own symbols come: so
    // the symbols are sorted out to their sections first, in set order, and each section
    // then takes its own on a thread of its own.
    const section_index index(sections);
    const std::size_t count = index.size();
    std::vector<std::vector<symbol_set::node_type>> from_mapping(count);
    std::vector<std::vector<const listed_symbol*>> from_listing(count);
    std::vector<std::uint32_t> position(listed.size());
    tools::parallel_for((listed.size() + 4095) / 4096, threads, [&](std::size_t part) {
        const std::size_t last = std::min(listed.size(), (part + 1) * 4096);
        for (std::size_t i = part * 4096; i < last; ++i) {
            memory_area range(std::string(), listed[i].start());
            range.set_size(listed[i].size());
            position[i] = static_cast<std::uint32_t>(index.find_position(range));
        }
    });
    // The containing sections in set order, to tell ".CRC" and to take the symbols.
    std::vector<section_set::node_type> containers;
    containers.reserve(count);
    while (!sections.empty()) {
        containers.push_back(sections.extract(sections.begin()));
    }
    const auto widen = [&](const memory_area& s, std::size_t p) {
        if (flash_.contains(s) && containers[p].value().get_name() != ".CRC") {
            program_.widen(s.get_start_physical_address(), s.get_end_physical_address());
        } else if (ram_.contains(s)) {
            data_.widen(s.get_start_physical_address(), s.get_end_physical_address());
        }
    };
    while (!symbols.empty()) {
        auto node = symbols.extract(symbols.begin());
        const std::size_t p = index.find_position(node.value());
        if (p == count) {
            unplaced_.insert(unplaced_.end(), std::move(node));
            continue;
        }
        widen(node.value(), p);
        from_mapping[p].push_back(std::move(node));
    }
    std::string name_text;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // Equal records (same start, size and name) are one symbol.
        if (i > 0 && !(listed[i - 1] < listed[i])) {
            continue;
        }
        const std::size_t p = position[i];
        if (p == count) {
            unplaced_.insert(symbol_of(listed[i], name_text));
            continue;
        }
        memory_area range(std::string(), listed[i].start());
        range.set_size(listed[i].size());
        widen(range, p);
        from_listing[p].push_back(&listed[i]);
    }
    std::vector<std::uint32_t>().swap(position);

    // The sections with the most symbols first, so that no thread is left with a big one at
    // the end.
    std::vector<std::size_t> by_load(count);
    for (std::size_t p = 0; p < count; ++p) {
        by_load[p] = p;
    }
    std::stable_sort(by_load.begin(), by_load.end(), [&](std::size_t a, std::size_t b) {
        return from_mapping[a].size() + from_listing[a].size() >
               from_mapping[b].size() + from_listing[b].size();
    });
    tools::parallel_for(count, threads, [&](std::size_t task) {
        const std::size_t p = by_load[task];
        section& container = containers[p].value();
        const memory_area::classcomp before;
        std::string text;
        auto mapped = from_mapping[p].begin();
        auto next = from_listing[p].begin();
        std::optional<symbol> pending;
        while (mapped != from_mapping[p].end() || pending || next != from_listing[p].end()) {
            if (!pending && next != from_listing[p].end()) {
                pending.emplace(symbol_of(**next, text));
                ++next;
            }
            // The mapping's symbols carry another source than the listing's: never equal.
            if (mapped != from_mapping[p].end() &&
                (!pending || before(mapped->value(), *pending))) {
                container.try_insert(std::move(*mapped));
                ++mapped;
                continue;
            }
            container.try_insert(std::move(*pending));
            pending.reset();
        }
        std::vector<symbol_set::node_type>().swap(from_mapping[p]);
    });
    for (auto& node : containers) {
        sections.insert(sections.end(), std::move(node));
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
        }
    }
    flash_used_ = used_within(flash_);
    ram_used_ = used_within(ram_, &flash_);
}

std::uint32_t usage_analysis::used_within(const memory_area& area, const memory_area* taken) const {
    std::uint32_t used = 0;
    for (const block<section>& b : section_memory_.get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            if (!s.is_empty_area() && area.contains(s) &&
                (taken == nullptr || !taken->contains(s))) {
                used += s.get_size();
            }
        }
    }
    return used;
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
