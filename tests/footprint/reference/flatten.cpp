/*
 * Converts elements between the reference's ordered sets and the program's flat arrays, and runs
 * the plain form of the analysis on the sets. Both analyse and the public take_over end in the
 * file's own take_over, which works in two phases: it first copies elements into arrays while
 * noting the extent and count of each block, then lays views over the finished arrays, symbols
 * before sections. place_flat goes the other way and feeds set contents to the program's own
 * analysis.
 */
#include "reference/flatten.h"

#include <cstdlib>
#include <vector>

#include "footprint/listed_symbol.h"

#include "footprint/parse_output_mapping.h"

namespace footprint::reference {

namespace {

// Finds the enumerator by comparing `text` with the text of each one listed here, so a new source
// must be added to this list or its elements end in the abort.
element_source source_of(const std::string& text) {
    for (const element_source s : {element_source::none, element_source::flash, element_source::ram,
                                   element_source::output_mapping, element_source::elf_file}) {
        if (source_text(s) == text) {
            return s;
        }
    }
    std::abort();  // a source the program does not know
}

}  // namespace

// The memory and the unplaced symbols into `result`, with the counters of the run.
void take_over(const config& cfg, const memory<section>& section_memory, const symbol_set& unplaced,
               analysis_result& result);

section to_reference(const footprint::section& s) {
    section copy(s.get_name(), s.get_start_physical_address());
    // The size is copied only when it was set, so an element without a size stays distinct from
    // one whose size is zero.
    if (s.is_size_set()) {
        copy.set_size(s.get_size());
    }
    copy.set_source(s.get_source());
    copy.set_is_empty_area(s.is_empty_area());
    return copy;
}

footprint::section to_flat(const section& s) {
    footprint::section copy(s.get_name(), s.get_start_physical_address());
    if (s.is_size_set()) {
        copy.set_size(s.get_size());
    }
    copy.set_source(source_of(s.get_source()));
    copy.set_is_empty_area(s.is_empty_area());
    return copy;
}

footprint::symbol to_flat(const symbol& s, name_store& names) {
    footprint::symbol copy(names.add(s.get_name()), s.get_start_physical_address(),
                           source_of(s.get_source()), s.is_pointer());
    if (s.is_size_set()) {
        copy.set_size(s.get_size());
    }
    return copy;
}

void parse_output_mapping(const std::string& path, symbol_set& symbols) {
    symbol_list read;
    footprint::parse_output_mapping(path, read);
    for (const footprint::symbol& s : read.symbols) {
        // `read` owns the names and ends with this function, so each name is copied into a string.
        symbol copy(std::string(s.get_name()), s.get_start_physical_address(), s.is_pointer());
        if (s.is_size_set()) {
            copy.set_size(s.get_size());
        }
        copy.set_source(s.get_source());
        symbols.insert(copy);
    }
}

// `sections` is taken by value: the loop replaces its elements, and the caller's set stays as it
// was.
analysis_result analyse(const config& cfg, const symbol_set& symbols, section_set sections) {
    const footprint::memory_area flash = cfg.flash_range();
    const footprint::memory_area ram = cfg.ram_range();
    analysis_result result;
    symbol_set unplaced;
    for (const symbol& s : symbols) {
        bool placed = false;
        for (auto it = sections.begin(); it != sections.end(); ++it) {
            // Elements of a set are const, so the symbol is tried on a copy, which is dropped when
            // the section refuses it.
            section copy = *it;
            if (!copy.try_insert(s)) {
                continue;
            }
            const bool in_crc = copy.get_name() == ".CRC";
            // The old section must go first, because the set would refuse the copy as equal to it
            // and the symbol would be lost. Erasing invalidates `it`, which is why the loop is
            // left right after this.
            sections.erase(it);
            sections.insert(copy);
            // A flash symbol placed in .CRC does not widen the program range; it goes on to the
            // ram test and, when ram does not contain it either, widens nothing. Unplaced symbols
            // never reach this point.
            if (flash.contains(s) && !in_crc) {
                result.program.widen(s.get_start_physical_address(), s.get_end_physical_address());
            } else if (ram.contains(s)) {
                result.data.widen(s.get_start_physical_address(), s.get_end_physical_address());
            }
            placed = true;
            break;
        }
        if (!placed) {
            unplaced.insert(s);
        }
    }
    // Filled only after the last symbol is placed, since insert copies each section together with
    // the symbols it holds by then.
    memory<section> section_memory;
    for (const section& s : sections) {
        section_memory.insert(s);
    }
    take_over(cfg, section_memory, unplaced, result);
    return result;
}

// Only analyse widens the program and data ranges, so here they keep their initial values.
analysis_result take_over(const config& cfg, const memory<section>& sections,
                          const symbol_set& unplaced) {
    analysis_result result;
    take_over(cfg, sections, unplaced, result);
    return result;
}

void place_flat(usage_analysis& analysis, const section_set& sections, const symbol_set& symbols,
                name_store& listed_names, unsigned threads) {
    std::vector<footprint::section> flat_sections;
    for (const section& s : sections) {
        flat_sections.push_back(to_flat(s));
    }
    symbol_list mapped;
    listed_list listed;
    for (const symbol& s : symbols) {
        // The key of a listed symbol is made from start and size, so an elf symbol without a size
        // goes with the mapped ones.
        if (s.get_source() == source_text(element_source::elf_file) && s.is_size_set()) {
            listed.push_back({listed_symbol::key_of(s.get_start_physical_address(), s.get_size()),
                              listed_names.add(s.get_name())});
        } else {
            mapped.symbols.push_back(to_flat(s, mapped.names));
        }
    }
    analysis.take_mapping(std::move(mapped), threads);
    analysis.place_symbols(std::move(listed), std::move(flat_sections), threads);
}

void take_over(const config& cfg, const memory<section>& section_memory, const symbol_set& unplaced,
               analysis_result& result) {
    result.flash = cfg.flash_range();
    result.ram = cfg.ram_range();
    // The store lives in the result, so the names stay available to the symbols copied into it.
    name_store& names = result.names.emplace_back();
    // The blocks as the reference's memories formed them: where each begins and ends and how
    // many elements it holds; they become views once the arrays are complete.
    struct extent {
        std::uint32_t start;
        std::int64_t end;
        std::size_t count;
    };
    std::vector<extent> section_blocks;
    std::vector<extent> symbol_blocks;      // section after section
    std::vector<std::size_t> blocks_of;     // per section
    std::vector<footprint::symbol> placed;  // section after section
    for (const block<section>& b : section_memory.get_blocks()) {
        section_blocks.push_back(
            {b.get_start_physical_address(), b.get_extent_end(), b.get_memory_elements().size()});
        for (const section& s : b.get_memory_elements()) {
            if (s.get_name() == cfg.free_flash_section) {
                result.free_flash = s.get_size();
            } else if (s.get_name() == cfg.free_ram_section) {
                result.free_ram = s.get_size();
            }
            // Empty areas count as free, not used: a 256-byte section in flash adds 256 to
            // flash_used, but nothing when it is marked as an empty area.
            if (result.flash.contains(s) && !s.is_empty_area()) {
                result.flash_used += s.get_size();
            } else if (result.ram.contains(s) && !s.is_empty_area()) {
                result.ram_used += s.get_size();
            }
            result.sections.push_back(to_flat(s));
            for (const block<symbol>& sb : s.get_symbols_memory().get_blocks()) {
                symbol_blocks.push_back({sb.get_start_physical_address(), sb.get_extent_end(),
                                         sb.get_memory_elements().size()});
                for (const symbol& sym : sb.get_memory_elements()) {
                    placed.push_back(to_flat(sym, names));
                }
            }
            // Pushed for a section without symbols too, as a zero, so that index p here and in
            // result.sections means the same section.
            blocks_of.push_back(s.get_symbols_memory().get_blocks().size());
        }
    }
    for (const symbol& s : unplaced) {
        result.unplaced.push_back(to_flat(s, names));
    }
    result.placed = element_array<footprint::symbol>(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        result.placed.put(i, placed[i]);
    }
    const std::span<const footprint::symbol> placed_view = result.placed.view();
    std::size_t at = 0;
    // Blocks were recorded in the same order as their symbols, so running offsets are enough:
    // counts 3 and 2 give views of elements 0 to 2 and 3 to 4.
    for (const extent& e : symbol_blocks) {
        result.symbol_blocks.emplace_back(placed_view.subspan(at, e.count), e.start, e.end);
        at += e.count;
    }
    // Taken only once symbol_blocks is complete, because a growing vector may move its elements
    // and leave the span dangling.
    const std::span<const footprint::block<footprint::symbol>> blocks(result.symbol_blocks);
    std::size_t first = 0;
    // With blocks_of holding 2, 0 and 1, the first section gets blocks 0 and 1, the second an
    // empty span and the third block 2.
    for (std::size_t p = 0; p < result.sections.size(); ++p) {
        result.sections[p].set_symbols_memory(
            footprint::memory<footprint::symbol>(blocks.subspan(first, blocks_of[p])));
        first += blocks_of[p];
    }
    const std::span<const footprint::section> sections(result.sections);
    at = 0;
    for (const extent& e : section_blocks) {
        result.section_blocks.emplace_back(sections.subspan(at, e.count), e.start, e.end);
        at += e.count;
    }
    // Comes last for the same reason: section_blocks must not grow once the memory views it.
    result.section_memory = footprint::memory<footprint::section>(result.section_blocks);
}

}  // namespace footprint::reference
