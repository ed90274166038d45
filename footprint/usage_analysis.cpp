#include "footprint/usage_analysis.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

#include "common/work_threads.h"
#include "footprint/give_back.h"
#include "footprint/section_index.h"

namespace footprint {

usage_analysis::usage_analysis(const config& cfg) : cfg_(cfg) {
    result_.flash = cfg.flash_range();
    result_.ram = cfg.ram_range();
}

namespace {

// Symbols per task of the searches for their sections.
constexpr std::size_t search_part = 4096;

// Marks a record of the listing equal to the one before it: the same symbol, held once.
constexpr std::uint32_t repeated = UINT32_MAX;

symbol symbol_of(const listed_symbol& k) {
    symbol s(k.name, k.start(), element_source::elf_file);
    s.set_size(k.size());
    return s;
}

}  // namespace

void usage_analysis::take_mapping(symbol_list mapped, unsigned threads) {
    result_.names.push_back(std::move(mapped.names));
    mapped_ = std::move(mapped.symbols);
    // Of equal symbols the mapping's first is kept, as a set filled in the file's order would.
    // The compiler writes the mapping by address: mostly it is in order already, and the sort,
    // with its buffer as large as the symbols, is spared.
    const auto before = [](const symbol& a, const symbol& b) { return in_order(a, b); };
    if (!std::is_sorted(mapped_.begin(), mapped_.end(), before)) {
        tools::parallel_stable_sort(mapped_.begin(), mapped_.end(), threads, before);
    }
    mapped_.erase(std::unique(mapped_.begin(), mapped_.end(), same_place<symbol>), mapped_.end());
}

namespace {

// The section of every symbol: its position in the sections, size() for none, `repeated` for
// a listing record equal to the one before it.
struct section_positions {
    std::vector<std::uint32_t> mapped;
    std::vector<std::uint32_t> listed;
};

// Found on several threads: each symbol goes to the first section that contains it whatever
// the others do.
section_positions find_sections(const section_index& index, const std::vector<symbol>& mapped,
                                const listed_list& listed, unsigned threads) {
    section_positions at{std::vector<std::uint32_t>(mapped.size()),
                         std::vector<std::uint32_t>(listed.size())};
    const std::size_t mapped_parts = (mapped.size() + search_part - 1) / search_part;
    const std::size_t listed_parts = (listed.size() + search_part - 1) / search_part;
    tools::parallel_for(mapped_parts + listed_parts, threads, [&](std::size_t part) {
        const bool of_mapping = part < mapped_parts;
        const std::size_t first = (of_mapping ? part : part - mapped_parts) * search_part;
        const std::size_t last =
            std::min(of_mapping ? mapped.size() : listed.size(), first + search_part);
        for (std::size_t i = first; i < last; ++i) {
            if (of_mapping) {
                at.mapped[i] = static_cast<std::uint32_t>(index.find_position(mapped[i]));
            } else if (i > 0 && !(listed[i - 1] < listed[i])) {
                at.listed[i] = repeated;
            } else {
                const std::uint32_t start = listed[i].start();
                at.listed[i] = static_cast<std::uint32_t>(
                    index.find_position(start, start + listed[i].size() - 1));
            }
        }
    });
    return at;
}

// The merged order of the two sorted lists cut into `runs` runs, each a part of both: run r
// holds mapped[mapped_cut[r], mapped_cut[r + 1]) and listed[listed_cut[r], listed_cut[r + 1]).
struct run_cuts {
    std::vector<std::size_t> mapped;
    std::vector<std::size_t> listed;
};

run_cuts cut_into_runs(const std::vector<symbol>& mapped, const listed_list& listed,
                       std::size_t runs) {
    run_cuts cuts{std::vector<std::size_t>(runs + 1, 0), std::vector<std::size_t>(runs + 1, 0)};
    // The longer list is cut evenly, the other where the cut element would go.
    const bool by_mapping = mapped.size() >= listed.size();
    for (std::size_t r = 1; r <= runs; ++r) {
        if (by_mapping) {
            cuts.mapped[r] = mapped.size() * r / runs;
            cuts.listed[r] =
                r == runs ? listed.size()
                          : static_cast<std::size_t>(
                                std::partition_point(listed.begin(), listed.end(),
                                                     [&](const listed_symbol& k) {
                                                         return in_order(symbol_of(k),
                                                                         mapped[cuts.mapped[r]]);
                                                     }) -
                                listed.begin());
        } else {
            cuts.listed[r] = listed.size() * r / runs;
            cuts.mapped[r] =
                r == runs ? mapped.size()
                          : static_cast<std::size_t>(
                                std::partition_point(mapped.begin(), mapped.end(),
                                                     [&](const symbol& m) {
                                                         return in_order(
                                                             m, symbol_of(listed[cuts.listed[r]]));
                                                     }) -
                                mapped.begin());
        }
    }
    return cuts;
}

}  // namespace

void usage_analysis::place_symbols(listed_list listed, std::vector<section> sections,
                                   unsigned threads) {
    result_.sections = std::move(sections);
    const std::vector<symbol> mapped = std::move(mapped_);
    // What the readers and their threads freed goes back to the system before the placement
    // takes its arrays: the peak of a large run is here (a quarter less on a million symbols).
    malloc_trim(0);
    // Asked for every symbol placed: the name of its section is compared once.
    crc_.resize(result_.sections.size());
    for (std::size_t p = 0; p < result_.sections.size(); ++p) {
        crc_[p] = result_.sections[p].get_name() == ".CRC";
    }
    const section_index index(result_.sections);
    const section_positions at = find_sections(index, mapped, listed, threads);
    // The runs are walked at once on several threads, a few per thread so that one slow run
    // does not hold the others up; even a small input is cut, a run costing next to nothing.
    const std::size_t runs = std::max<std::size_t>(
        1, std::min<std::size_t>(std::size_t{threads} * 4, mapped.size() + listed.size()));
    const run_cuts cuts = cut_into_runs(mapped, listed, runs);
    std::vector<std::vector<std::size_t>> next =
        lay_out(at.mapped, at.listed, cuts.mapped, cuts.listed, index.size(), threads);
    std::vector<application_range> program(runs);
    std::vector<application_range> data(runs);
    tools::parallel_for(runs, threads, [&](std::size_t r) {
        merge_run(mapped, at.mapped, cuts.mapped[r], cuts.mapped[r + 1], listed, at.listed,
                  cuts.listed[r], cuts.listed[r + 1], next[r], program[r], data[r]);
        give_back(mapped.data() + cuts.mapped[r], mapped.data() + cuts.mapped[r + 1]);
        give_back(at.mapped.data() + cuts.mapped[r], at.mapped.data() + cuts.mapped[r + 1]);
        give_back(listed.data() + cuts.listed[r], listed.data() + cuts.listed[r + 1]);
        give_back(at.listed.data() + cuts.listed[r], at.listed.data() + cuts.listed[r + 1]);
    });
    // A range that no symbol widened (0xFFFFFFFF down to 0) changes nothing here.
    for (std::size_t r = 0; r < runs; ++r) {
        result_.program.widen(program[r].lowest_start, program[r].highest_end);
        result_.data.widen(data[r].lowest_start, data[r].highest_end);
    }
    build_symbol_memories();
}

std::vector<std::vector<std::size_t>> usage_analysis::lay_out(
    const std::vector<std::uint32_t>& mapped_at, const std::vector<std::uint32_t>& listed_at,
    const std::vector<std::size_t>& mapped_cut, const std::vector<std::size_t>& listed_cut,
    std::size_t count, unsigned threads) {
    const std::size_t runs = mapped_cut.size() - 1;
    // held[r][p]: the symbols of run r that go to section p (p = count: unplaced).
    std::vector<std::vector<std::size_t>> held(runs, std::vector<std::size_t>(count + 1, 0));
    tools::parallel_for(runs, threads, [&](std::size_t r) {
        for (std::size_t i = mapped_cut[r]; i < mapped_cut[r + 1]; ++i) {
            ++held[r][mapped_at[i]];
        }
        for (std::size_t j = listed_cut[r]; j < listed_cut[r + 1]; ++j) {
            if (listed_at[j] != repeated) {
                ++held[r][listed_at[j]];
            }
        }
    });
    // Each section's symbols are one part of the placed array, in section order; a run's
    // symbols of a section follow those of the runs before it.
    placed_first_.assign(count + 1, 0);
    std::vector<std::vector<std::size_t>> first(runs, std::vector<std::size_t>(count + 1, 0));
    std::size_t at = 0;
    for (std::size_t p = 0; p <= count; ++p) {
        if (p == count) {
            at = 0;  // the unplaced symbols have an array of their own
        }
        for (std::size_t r = 0; r < runs; ++r) {
            first[r][p] = at;
            at += held[r][p];
        }
        if (p < count) {
            placed_first_[p + 1] = at;
        }
    }
    result_.placed = element_array<symbol>(placed_first_[count]);
    result_.unplaced.resize(at);
    return first;
}

void usage_analysis::merge_run(const std::vector<symbol>& mapped,
                               const std::vector<std::uint32_t>& mapped_at, std::size_t i,
                               std::size_t i_end, const listed_list& listed,
                               const std::vector<std::uint32_t>& listed_at, std::size_t j,
                               std::size_t j_end, std::vector<std::size_t>& next,
                               application_range& program, application_range& data) {
    const std::size_t count = result_.sections.size();
    const auto put = [&](const symbol& s, std::uint32_t p) {
        if (p == count) {
            result_.unplaced[next[p]++] = s;
            return;
        }
        widen(s, p, program, data);
        result_.placed.put(next[p]++, s);
    };
    const auto skip_repeated = [&] {
        while (j < j_end && listed_at[j] == repeated) {
            ++j;
        }
    };
    // A symbol of the mapping and one of the listing carry different sources: never equal.
    skip_repeated();
    while (i < i_end || j < j_end) {
        if (j < j_end) {
            const symbol from_listing = symbol_of(listed[j]);
            if (i == i_end || in_order(from_listing, mapped[i])) {
                put(from_listing, listed_at[j]);
                ++j;
                skip_repeated();
                continue;
            }
        }
        put(mapped[i], mapped_at[i]);
        ++i;
    }
}

void usage_analysis::widen(const symbol& s, std::size_t position, application_range& program,
                           application_range& data) const {
    if (result_.flash.contains(s) && crc_[position] == 0) {
        program.widen(s.get_start_physical_address(), s.get_end_physical_address());
    } else if (result_.ram.contains(s)) {
        data.widen(s.get_start_physical_address(), s.get_end_physical_address());
    }
}

void usage_analysis::build_symbol_memories() {
    const std::size_t count = result_.sections.size();
    std::vector<std::size_t> first_block(count + 1, 0);
    result_.symbol_blocks.clear();
    const std::span<const symbol> placed = result_.placed.view();
    for (std::size_t p = 0; p < count; ++p) {
        append_blocks(placed.subspan(placed_first_[p], placed_first_[p + 1] - placed_first_[p]),
                      result_.symbol_blocks);
        first_block[p + 1] = result_.symbol_blocks.size();
    }
    const std::span<const block<symbol>> blocks(result_.symbol_blocks);
    for (std::size_t p = 0; p < count; ++p) {
        result_.sections[p].set_symbols_memory(
            memory<symbol>(blocks.subspan(first_block[p], first_block[p + 1] - first_block[p])));
    }
}

void usage_analysis::build_section_memory() {
    result_.section_blocks.clear();
    append_blocks(std::span<const section>(result_.sections), result_.section_blocks);
    result_.section_memory = memory<section>(result_.section_blocks);
}

void usage_analysis::count_usage() {
    // The blocks hold the sections in their order.
    for (const section& s : result_.sections) {
        if (s.get_name() == cfg_.free_flash_section) {
            result_.free_flash = s.get_size();
        } else if (s.get_name() == cfg_.free_ram_section) {
            result_.free_ram = s.get_size();
        }
    }
    result_.flash_used = result_.used_within(result_.flash);
    result_.ram_used = result_.used_within(result_.ram, &result_.flash);
}

}  // namespace footprint
