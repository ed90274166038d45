/*
 * Writes the analysis as one JSON document, either as the plain report or as the data embedded in
 * the memory map page. write_json_document gathers everything up to the symbols in one string,
 * writes it, then streams the symbols, which can be far more numerous, in pieces formatted on
 * several threads. The plain report lists each symbol entry as an object; the page gets compact
 * rows in which the entries of one symbol from the two sources are joined, and large sections may
 * be cut short. Sections, files and symbols refer to each other by index, so the walks over them
 * must keep the same order.
 */
#include "footprint/write_json_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/symbol_component.h"
#include "common/work_threads.h"
#include "footprint/debug_sources.h"
#include "footprint/json_text.h"
#include "footprint/replica_pairs.h"
#include "footprint/report_figures.h"
#include "footprint/report_pieces.h"
#include "footprint/source_tails.h"
#include "footprint/symbol_breakdown.h"

namespace footprint {

namespace {

// The caller computes the value before the size is tested, so for an area of unknown size it is
// simply dropped and the report shows null.
std::optional<std::int64_t> if_sized(const auto& area, std::int64_t value) {
    if (!area.is_size_set()) {
        return std::nullopt;
    }
    return value;
}

// The last byte of an area; none for an area of unknown size or of none, whose end would
// read as the byte before its start.
std::optional<std::int64_t> last_byte(const auto& area) {
    if (!area.is_size_set() || area.get_size() == 0) {
        return std::nullopt;
    }
    return area.get_end_physical_address();
}

// Used both as the name of the group for symbols without a source file and as the mark by which
// write_groups picks that group's kind, so both places must share this constant.
constexpr const char* not_in_debug_information = "(not in the debug information)";

// The distinct symbols of a section: the two entries of one name at one address count once.
std::int64_t distinct_symbols_in(const section& s) {
    std::int64_t count = 0;
    // The flag adds 0 or 1, so a symbol with an entry from each source raises the count once.
    for_each_covering(s, [&](const symbol&, std::uint64_t, bool distinct) { count += distinct; });
    return count;
}

// The symbol entries of a section.
std::int64_t symbols_in(const section& s) {
    std::int64_t count = 0;
    for (const block<symbol>& b : s.get_symbols_memory().get_blocks()) {
        // Adding up the block sizes gives the count without visiting the symbols.
        count += static_cast<std::int64_t>(b.get_memory_elements().size());
    }
    return count;
}

// The standard library has no hash for pairs. The key holds a view of the name, so the symbols
// must outlive any set that uses it.
struct address_and_name_hash {
    std::size_t operator()(const std::pair<std::uint32_t, std::string_view>& key) const {
        return std::hash<std::string_view>{}(key.second) * 31 + key.first;
    }
};

// The stamp's instant in ISO 8601, with the offset of local time.
std::string iso_8601(const std::string& stamp) {
    std::tm local{};
    // A stamp that does not match this format, or that cannot be converted further down, becomes
    // the epoch, so the field always holds a well-formed time.
    if (strptime(stamp.c_str(), "%a %b %e %H:%M:%S %Y", &local) == nullptr) {
        return "1970-01-01T00:00:00+00:00";
    }
    // A negative value makes mktime work out whether daylight saving time applies. Left at 0, a
    // summer stamp would be read as standard time and come out an hour off.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    char text[64];
    // strftime returns 0 when the text does not fit, in which case the buffer must not be read.
    if (when == -1 || localtime_r(&when, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) {
        return "1970-01-01T00:00:00+00:00";
    }
    std::string iso = text;
    iso.insert(iso.size() - 2, ":");  // +hhmm -> +hh:mm
    return iso;
}

// An empty name means that the area lies in no known memory, which the report shows as null rather
// than as an empty string.
void memory_or_null(json_text& json, std::string_view memory) {
    if (memory.empty()) {
        json.null();
    } else {
        json.string(memory);
    }
}

void write_memories(json_text& json, const report_figures& figures) {
    json.key("memories").raw("[\n");
    bool first = true;
    for (const auto& m : figures.memories) {
        // The separator goes before each element but the first, since JSON allows no trailing
        // comma. Inside an object, key starts the first member and next puts a comma before the
        // others, so moving a member to the front means swapping the two calls.
        json.raw(first ? "" : ",\n").raw('{');
        first = false;
        json.key("name").string(m.name);
        json.next("origin").number(m.origin);
        json.next("start").number(m.start);
        // Setting the top bit turns a physical address into its KSEG0 view: 0x1d000000 becomes
        // 0x9d000000.
        json.next("kseg0_start").number(m.start | 0x80000000u);
        json.next("length").number(m.length);
        json.next("used").number(m.used);
        json.next("free").number(m.free);
        json.next("used_percent_of_length").percent(m.used_percent);
        json.next("free_percent_of_length").percent(m.free_percent);
        json.raw('}');
    }
    json.raw("\n],\n");
}

void write_summary(json_text& json, const report_figures& figures,
                   const analysis_result& analysis) {
    json.key("summary").raw("{\n");
    json.key("known_program_sections").raw('{');
    json.key("flash_used").number(analysis.flash_used);
    json.next("flash_length").number(analysis.flash.get_size());
    json.next("flash_used_percent_of_length").percent(figures.flash_percent);
    json.next("ram_used").number(analysis.ram_used);
    json.next("ram_length").number(analysis.ram.get_size());
    json.next("ram_used_percent_of_length").percent(figures.ram_percent);
    json.raw("},\n").key("free_space_sections").raw('{');
    json.key("flash_free").number(analysis.free_flash);
    json.next("flash_not_free_percent_of_length").percent(figures.free_flash_percent);
    json.next("ram_free").number(analysis.free_ram);
    json.next("ram_not_free_percent_of_length").percent(figures.free_ram_percent);
    json.raw("}\n},\n");
}

void write_blocks(json_text& json, const config& cfg, const analysis_result& analysis) {
    json.key("blocks").raw("[\n");
    std::int64_t number = 0;
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        // The counter serves twice: 0 means that nothing has been written yet, and after the
        // increment it is the block's number, counted from 1.
        json.raw(number == 0 ? "" : ",\n").raw('{');
        ++number;
        json.key("number").number(number);
        json.next("memory");
        memory_or_null(json, memory_of(b, cfg, analysis));
        json.next("start").number(b.get_start_physical_address());
        // An empty block gives a null end with size 0, while a block of unknown size gives null
        // for both, so a reader can tell them apart.
        json.next("end").number_or_null(last_byte(b));
        json.next("size").number_or_null(if_sized(b, b.get_size()));
        json.next("section_count")
            .number(static_cast<std::int64_t>(b.get_memory_elements().size()));
        json.raw('}');
    }
    // The last element leaves its line open, so the bracket needs a line break before it only when
    // there was an element.
    json.raw(number == 0 ? "],\n" : "\n],\n");
}

// The sections, with their counts of distinct symbols in report order.
void write_sections(json_text& json, const config& cfg, const analysis_result& analysis,
                    const std::vector<std::int64_t>& distinct_counts) {
    // Runs through distinct_counts in step with the sections. write_json_document fills that array
    // by the same walk over blocks and sections; a different order here would give sections the
    // counts of others.
    std::size_t at = 0;
    json.key("sections").raw("[\n");
    std::int64_t number = 0;
    bool first = true;
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        ++number;
        for (const section& s : b.get_memory_elements()) {
            json.raw(first ? "" : ",\n").raw('{');
            first = false;
            json.key("name").string(s.get_name());
            // The same number, counted from 1, that write_blocks gives the block.
            json.next("block").number(number);
            json.next("memory");
            memory_or_null(json, memory_of(s, cfg, analysis));
            json.next("start").number(s.get_start_physical_address());
            json.next("kseg0_start").number(s.get_start_kseg0_address());
            json.next("kseg1_start").number(s.get_start_kseg1_address());
            json.next("end").number_or_null(last_byte(s));
            json.next("size").number_or_null(if_sized(s, s.get_size()));
            json.next("used").number_or_null(if_sized(s, s.get_used_size()));
            // Widening to 64 signed bits first lets the difference go below zero instead of
            // wrapping: a size of 16 with 20 used gives -4.
            json.next("not_covered")
                .number_or_null(if_sized(s, std::int64_t{s.get_size()} - s.get_used_size()));
            json.next("description").string(s.get_description());
            json.next("empty_area").boolean(s.is_empty_area());
            const std::int64_t distinct = distinct_counts[at++];
            json.next("symbol_count").number(distinct);
            json.next("entry_count").number(symbols_in(s));
            // The entries beyond the distinct symbols: 10 entries for 7 symbols give 3.
            json.next("both_sources_count").number(symbols_in(s) - distinct);
            json.raw('}');
        }
    }
    json.raw(first ? "],\n" : "\n],\n");
}

// part x 100 / whole, or none for a whole of 0.
std::optional<float> share(std::uint64_t part, std::uint64_t whole) {
    // With nothing to take a share of there is no percentage, and the caller writes null instead
    // of dividing by zero.
    if (whole == 0) {
        return std::nullopt;
    }
    // The product is formed in double and narrowed only at the end, so large byte counts keep
    // their precision: 1 of 4 gives 25.
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

void write_groups(json_text& json, const symbol_breakdown& groups,
                  const analysis_result& analysis) {
    json.raw("[\n");
    bool first = true;
    // Shares have different wholes: this total is for the percentage of symbol bytes, while the
    // flash and RAM percentages refer to the used bytes counted by the analysis.
    const std::uint64_t total = groups.total_bytes();
    for (const symbol_breakdown::group& g : groups.groups()) {
        json.raw(first ? "" : ",\n").raw('{');
        first = false;
        json.key("name").string(g.name);
        json.next("flash_bytes").number(static_cast<std::int64_t>(g.flash_bytes));
        json.next("ram_bytes").number(static_cast<std::int64_t>(g.ram_bytes));
        json.next("other_bytes").number(static_cast<std::int64_t>(g.other_bytes));
        json.next("bytes").number(static_cast<std::int64_t>(g.bytes()));
        // The group of bytes that no symbol covers has no share of the symbol bytes, so it gets
        // null here but keeps its flash and RAM shares.
        json.next("percent_of_symbol_bytes")
            .percent(g.not_covered ? std::nullopt : share(g.bytes(), total));
        json.next("flash_percent_of_used").percent(share(g.flash_bytes, analysis.flash_used));
        json.next("ram_percent_of_used").percent(share(g.ram_bytes, analysis.ram_used));
        json.next("kind").string(g.not_covered ? "not covered by a symbol"
                                 : g.name == not_in_debug_information
                                     ? "not in the debug information"
                                     : "symbols");
        json.next("symbol_count").number(g.symbol_count);
        json.next("largest_symbols").raw('[');
        bool first_symbol = true;
        // The members point to symbols and sections held elsewhere, so the analysis must stay in
        // place until the groups are written.
        for (const symbol_breakdown::member& m : g.largest) {
            json.raw(first_symbol ? "{" : ", {");
            first_symbol = false;
            json.key("name").string(m.element->get_name());
            json.next("section").string(m.owner->get_name());
            json.next("address").number(m.element->get_start_physical_address());
            json.next("size").number_or_null(if_sized(*m.element, m.element->get_size()));
            json.raw('}');
        }
        json.raw("]}");
    }
    json.raw(first ? "]" : "\n]");
}

void write_breakdowns(json_text& json, const debug_sources& sources, const config& cfg,
                      const analysis_result& analysis) {
    json.key("components");
    // The callback names the group a symbol belongs to, here the component derived from its name;
    // symbol_breakdown does the grouping and the sums.
    write_groups(
        json,
        symbol_breakdown(cfg, analysis,
                         [](const symbol& s) { return tools::component_of(s.get_name()); }),
        analysis);
    json.raw(",\n");
    json.key("source_files");
    // Both keys are written in either case: with debug information the groups and a null note,
    // without it null groups and a note that says why.
    if (sources.available()) {
        write_groups(json,
                     symbol_breakdown(cfg, analysis,
                                      [&](const symbol& s) {
                                          const auto file =
                                              sources.file_of(s.get_start_physical_address());
                                          // Both arms are views of one type, so no name is copied.
                                          // They refer into sources, which must outlive the
                                          // breakdown.
                                          return file ? std::string_view(sources.files()[*file])
                                                      : std::string_view(not_in_debug_information);
                                      }),
                     analysis);
        json.raw(",\n").key("source_files_note").null().raw(",\n");
    } else {
        json.null().raw(",\n").key("source_files_note").string(sources.note()).raw(",\n");
    }
    // The compile units, which the symbols (and the page's rows) name by index.
    json.key("files").raw('[');
    // The position in this array is the index that file_index returns, so the names must be
    // written in this order and without gaps.
    for (std::size_t i = 0; i < sources.files().size(); ++i) {
        json.raw(i == 0 ? "" : ", ").string(sources.files()[i]);
    }
    json.raw("],\n");
}

// The index into files of the unit that covers a symbol's address, -1 for none.
std::int64_t file_index(const debug_sources& sources, const symbol& s) {
    const auto file = sources.file_of(s.get_start_physical_address());
    return file ? static_cast<std::int64_t>(*file) : -1;
}

void write_side(json_text& json, const std::optional<replica_pairs::side>& side) {
    // A replica that has no section on this side is written as null, not as an object of zeros.
    if (!side) {
        json.null();
        return;
    }
    json.raw('{').key("section").string(side->element->get_name());
    json.next("size").number(side->size);
    json.next("used").number(side->used);
    json.next("symbol_count").number(side->symbol_count);
    json.raw('}');
}

void write_replica_pairs(json_text& json, const analysis_result& analysis) {
    json.key("replica_pairs").raw("[\n");
    bool first = true;
    const replica_pairs pairs(analysis);
    for (const replica_pairs::pair& p : pairs.pairs()) {
        json.raw(first ? "" : ",\n").raw('{');
        first = false;
        json.key("name").string(p.name);
        json.next("replica_1");
        write_side(json, p.replica_1);
        json.next("replica_2");
        write_side(json, p.replica_2);
        // Derived from the list that follows, so the flag and the differences cannot contradict
        // each other.
        json.next("differs").boolean(!p.differences.empty());
        json.next("differences").raw('[');
        for (std::size_t i = 0; i < p.differences.size(); ++i) {
            json.raw(i == 0 ? "" : ", ").string(p.differences[i]);
        }
        json.raw("]}");
    }
    json.raw(first ? "],\n" : "\n],\n");
}

// The end of a symbol's line from its source on, `, "source": ..., "section": ...}`: the
// symbols of one piece share their section, so a handful of tails serve millions of lines.
std::string symbol_tail(const std::string& source, const std::string* section_name) {
    std::string text;
    json_text json(text);
    // Starting with next puts the comma in front, so the tail can follow the symbol's own members
    // directly. Symbols outside every section pass no name and get null.
    json.next("source").string(source).next("section").string_or_null(section_name).raw('}');
    return text;
}

void write_symbol(json_text& json, const symbol& s, source_tails& tails,
                  const std::string* section_name, const debug_sources& sources) {
    json.raw("{\"name\": ").string(s.get_name());
    json.raw(", \"address\": ").number(s.get_start_physical_address());
    // Zero size is tested apart from unknown size because an empty symbol has no last byte but
    // does have a size. With 4 bytes at 0x100 the end is 0x103, the last byte itself.
    if (s.is_size_set() && s.get_size() == 0) {
        json.raw(", \"end\": null, \"size\": 0");
    } else if (s.is_size_set()) {
        json.raw(", \"end\": ").number(s.get_end_physical_address());
        json.raw(", \"size\": ").number(s.get_size());
    } else {
        json.raw(", \"end\": null, \"size\": null");
    }
    json.raw(s.is_pointer() ? ", \"pointer\": true" : ", \"pointer\": false");
    // Its source file, where the image has debug information.
    if (sources.available()) {
        json.raw(", \"file\": ").number(file_index(sources, s));
    }
    // The cached tail is looked up by source alone but also contains the section name, so one
    // source_tails must not serve symbols of two sections.
    json.raw(tails.get(
        s.source(), [&](const std::string& source) { return symbol_tail(source, section_name); }));
}

// One array of symbol lines from its pieces, formatted on several threads.
void write_symbol_array(tools::output_file& out, const std::vector<report_piece>& pieces,
                        const debug_sources& sources, unsigned threads) {
    // Whether a piece holds the first element of the array.
    std::vector<char> holds_first(pieces.size(), 0);
    // Settled before the threads start, since a piece cannot tell whether those before it were
    // empty. With pieces of 0, 3 and 2 symbols the second is marked, and the third starts with a
    // separator.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].symbols.empty()) {
            holds_first[i] = 1;
            break;
        }
    }
    const auto index_of = [&](const report_piece& p) {
        // The index comes from the address of the piece, so the callback must be handed the
        // elements of this vector themselves; for a copy the difference would be meaningless.
        return static_cast<std::size_t>(&p - pieces.data());
    };
    write_pieces(out, pieces, threads, [&](std::string& text, const report_piece& p) {
        // The writer and the tails belong to one call, and everything captured is only read, so
        // calls for different pieces do not disturb each other.
        json_text json(text);
        source_tails tails;
        const std::string* const section_name = p.owner != nullptr ? &p.owner->get_name() : nullptr;
        bool first = holds_first[index_of(p)] != 0;
        for (const symbol& s : p.symbols) {
            json.raw(first ? "" : ",\n");
            first = false;
            write_symbol(json, s, tails, section_name, sources);
        }
    });
}

void write_symbols(tools::output_file& out, const analysis_result& analysis,
                   const debug_sources& sources, unsigned threads) {
    const std::vector<report_piece> pieces =
        report_pieces(analysis.section_memory, analysis.unplaced);
    // Relies on report_pieces putting the unplaced symbols before the sections. Without any
    // section the split falls at the end and the second array stays empty.
    const auto split = std::find_if(pieces.begin(), pieces.end(),
                                    [](const report_piece& p) { return p.owner != nullptr; });
    const std::vector<report_piece> unplaced(pieces.begin(), split);
    const std::vector<report_piece> placed(split, pieces.end());
    out.write("\"unplaced_symbols\": [\n");
    write_symbol_array(out, unplaced, sources, threads);
    out.write(analysis.unplaced.empty() ? "],\n\"symbols\": [\n" : "\n],\n\"symbols\": [\n");
    write_symbol_array(out, placed, sources, threads);
    // A section without symbols can still have a piece, so the symbols have to be checked, not the
    // number of pieces.
    const bool any = std::any_of(placed.begin(), placed.end(),
                                 [](const report_piece& p) { return !p.symbols.empty(); });
    out.write(any ? "\n]\n" : "]\n");
}

// A row of the page: one symbol, or the output mapping's and the ELF's entries of the same
// symbol together.
struct page_row {
    const symbol* elf = nullptr;      // the ELF's entry, if any
    const symbol* mapping = nullptr;  // the output mapping's entry, if any
    std::int64_t section = -1;        // index into the sections; -1 for unplaced

    // The ELF's entry wins when both are present. At least one pointer must be set, or this
    // dereferences null.
    const symbol& shown() const { return elf != nullptr ? *elf : *mapping; }
    std::uint32_t size() const {
        const symbol& s = shown();
        // An unknown size counts as 0, which puts such rows last when a section is sorted by size.
        return s.is_size_set() ? s.get_size() : 0;
    }
};

// The rows of one section's symbols (or of the unplaced ones), in report order, each at its
// ELF entry: the output mapping's and the ELF's entries of one name at one address make one
// row; so do the only two entries of a name, one of each source, left at two addresses (a
// disagreement the row shows). Pointer entries name what they point to: rows of their own.
inline constexpr std::size_t no_partner = static_cast<std::size_t>(-1);

// Takes a walk over the symbols instead of a container, so sections and the unplaced list share
// this code. It pairs entries at equal addresses, then pairs leftovers by name, and last emits
// rows in the order of the walk. The rows keep pointers to the symbols, which must therefore stay
// where they are.
template <class ForEach>
void rows_of(ForEach&& for_each, std::int64_t section, std::vector<page_row>& rows) {
    std::vector<const symbol*> entries;
    for_each([&](const symbol& s) { entries.push_back(&s); });
    const auto is_elf = [](const symbol* s) { return s->source() == element_source::elf_file; };
    // Holds the index of the other entry and is set on both sides of a pair, so the last pass can
    // recognise it from either one.
    std::vector<std::size_t> partner(entries.size(), no_partner);
    // Entries at one address are side by side: pair them there, which leaves few.
    for (std::size_t first = 0; first < entries.size();) {
        // Finds the run [first, end) of entries at one address. Only neighbours are compared, so
        // the walk must deliver the symbols in address order.
        std::size_t end = first + 1;
        while (end < entries.size() && entries[end]->get_start_physical_address() ==
                                           entries[first]->get_start_physical_address()) {
            ++end;
        }
        for (std::size_t a = first; a < end; ++a) {
            if (!is_elf(entries[a]) || entries[a]->is_pointer() || partner[a] != no_partner) {
                continue;
            }
            for (std::size_t b = first; b < end; ++b) {
                // The first free mapping entry of the same name is taken, and the search stops
                // there, so no entry lands in two pairs.
                if (!is_elf(entries[b]) && !entries[b]->is_pointer() && partner[b] == no_partner &&
                    entries[b]->get_name() == entries[a]->get_name()) {
                    partner[a] = b;
                    partner[b] = a;
                    break;
                }
            }
        }
        first = end;
    }
    struct by_name {
        int count = 0;
        std::size_t elf = no_partner;
        std::size_t mapping = no_partner;
    };
    std::unordered_map<std::string_view, by_name> left;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only entries that found no partner at their own address are counted, so a name already
        // paired in one place can still be matched in another.
        if (partner[i] == no_partner && !entries[i]->is_pointer()) {
            by_name& n = left[entries[i]->get_name()];
            ++n.count;
            (is_elf(entries[i]) ? n.elf : n.mapping) = i;
        }
    }
    for (const auto& [name, n] : left) {
        // A pair is made only when it is unambiguous. One mapping entry and two ELF entries named
        // init count 3, so all three keep their own rows; two entries from the same source leave
        // one index unset. The map's order does not matter, as each name touches only its own
        // entries.
        if (n.count == 2 && n.elf != no_partner && n.mapping != no_partner) {
            partner[n.elf] = n.mapping;
            partner[n.mapping] = n.elf;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const symbol* s = entries[i];
        page_row row;
        row.section = section;
        if (partner[i] != no_partner) {
            if (!is_elf(s)) {
                continue;  // written with its ELF entry
            }
            row.elf = s;
            row.mapping = entries[partner[i]];
        } else {
            (is_elf(s) && !s->is_pointer() ? row.elf : row.mapping) = s;
        }
        rows.push_back(row);
    }
}

std::string hex(std::uint32_t value) {
    // The prefix, eight digits and the terminator take 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

void write_page_row(json_text& json, const page_row& row, const debug_sources& sources) {
    const symbol& s = row.shown();
    // A row is a bare array whose fields are known by position: name, address, size, section,
    // sources, pointer flag, note, file. Changing the order changes the format for whatever reads
    // it.
    json.raw('[').string(s.get_name());
    json.raw(',').number(s.get_start_physical_address());
    json.raw(',').number_or_null(if_sized(s, s.get_size()));
    json.raw(',').number(row.section);
    // "BC" marks a row with both entries, "C" one with only the ELF slot filled, "B" one with only
    // the mapping slot.
    json.raw(row.elf != nullptr && row.mapping != nullptr ? ",\"BC\""
             : row.elf != nullptr                         ? ",\"C\""
                                                          : ",\"B\"");
    json.raw(s.is_pointer() ? ",1," : ",0,");
    std::string note;
    if (row.elf != nullptr && row.mapping != nullptr) {
        const symbol& m = *row.mapping;
        // A differing address takes precedence over a differing size, so a row has at most one
        // note. Sizes are compared only if the mapping gives one.
        if (m.get_start_physical_address() != row.elf->get_start_physical_address()) {
            note =
                "the output mapping places it at physical " + hex(m.get_start_physical_address());
        } else if (m.is_size_set() && m.get_size() != row.elf->get_size()) {
            note = "the output mapping gives " + std::to_string(m.get_size()) + " bytes";
        }
    }
    if (note.empty()) {
        json.null();
    } else {
        json.string(note);
    }
    // Its source file: an index into files, -1 where the debug information has none, null
    // without debug information.
    json.raw(',');
    if (sources.available()) {
        json.number(file_index(sources, s));
    } else {
        json.null();
    }
    json.raw(']');
}

void write_page_symbols(tools::output_file& out, const analysis_result& analysis,
                        const debug_sources& sources, unsigned threads) {
    std::vector<std::vector<page_row>> groups;  // per section, the unplaced last
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            // Each section gets a group, even an empty one, so the group's index equals the
            // section's position in the "sections" array, and that index goes into the rows.
            groups.emplace_back();
            rows_of(
                [&](const auto& fn) {
                    for (const block<symbol>& sb : sec.get_symbols_memory().get_blocks()) {
                        for (const symbol& s : sb.get_memory_elements()) {
                            fn(s);
                        }
                    }
                },
                static_cast<std::int64_t>(groups.size() - 1), groups.back());
        }
    }
    groups.emplace_back();
    rows_of(
        [&](const auto& fn) {
            for (const symbol& s : analysis.unplaced) {
                fn(s);
            }
        },
        -1, groups.back());
    std::size_t total = 0;
    for (const auto& g : groups) {
        total += g.size();
    }
    // The cut per section applies only once the rows of all groups together exceed the limit;
    // below it even a very large section is shown whole.
    const bool limited = total > html_all_symbols_up_to;
    std::vector<std::int64_t> left_out(groups.size(), 0);
    std::vector<page_row> rows;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::vector<page_row>& g = groups[i];
        if (limited && g.size() > html_symbols_per_section) {
            // Sorting by falling size makes the cut keep the largest symbols, and a stable sort
            // keeps equal ones in report order. Groups that are not cut stay in report order.
            std::stable_sort(g.begin(), g.end(), [](const page_row& a, const page_row& b) {
                return a.size() > b.size();
            });
            // Has to be counted before the resize, which drops the rows.
            left_out[i] = static_cast<std::int64_t>(g.size() - html_symbols_per_section);
            g.resize(html_symbols_per_section);
        }
        rows.insert(rows.end(), g.begin(), g.end());
    }
    {
        std::string text;
        json_text json(text, true);
        // Null here says that no section was cut. The list of left-out counts that follows has one
        // entry per section and a last one for the unplaced symbols.
        json.key("page_symbols_per_section")
            .number_or_null(limited ? std::optional<std::int64_t>(html_symbols_per_section)
                                    : std::nullopt)
            .raw(",\n");
        json.key("page_left_out").raw('[');
        for (std::size_t i = 0; i < left_out.size(); ++i) {
            json.raw(i == 0 ? "" : ",").number(left_out[i]);
        }
        json.raw("],\n").key("page_symbols").raw("[\n");
        out.write(text);
    }
    constexpr std::size_t chunk = 4096;
    // Rounds up, so a partly filled last chunk counts: 10000 rows make 3 chunks. With 2 threads a
    // wave has room for 8, so they all fit in one wave.
    const std::size_t chunks = (rows.size() + chunk - 1) / chunk;
    const std::size_t wave = threads > 1 ? std::size_t{threads} * 4 : 1;
    std::vector<std::string> texts(std::min(wave, chunks));
    // Only one wave of texts is held at a time, which bounds the memory however many rows there
    // are.
    for (std::size_t first = 0; first < chunks; first += wave) {
        const std::size_t n = std::min(wave, chunks - first);
        tools::parallel_for(n, threads, [&](std::size_t i) {
            // Each task writes its own string and reads the shared rows, so no lock is needed. The
            // strings keep their capacity from wave to wave.
            std::string& text = texts[i];
            text.clear();
            json_text json(text, true);
            const std::size_t from = (first + i) * chunk;
            const std::size_t to = std::min(rows.size(), from + chunk);
            for (std::size_t r = from; r < to; ++r) {
                // Tests the index over all rows, not the one within the chunk, so a chunk after
                // the first starts with the separator that joins it to the previous one.
                json.raw(r == 0 ? "" : ",\n");
                write_page_row(json, rows[r], sources);
            }
        });
        // The chunks finish in any order but are written by index, so the output does not depend
        // on the number of threads.
        for (std::size_t i = 0; i < n; ++i) {
            out.write(texts[i]);
        }
    }
    out.write(rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace

report_inputs report_inputs::of(const run_context& run) {
    return {run.config_path, run.elf_path, run.output_mapping_path, run.stamp_line()};
}

void write_json_report(tools::output_file& out, const run_context& run) {
    json_report_options options;
    // Leaves for_html at its default, whereas the page writer sets it before calling the same
    // function.
    options.threads = run.threads;
    write_json_document(out, report_inputs::of(run), run.cfg, run.analysis, options);
}

void write_json_document(tools::output_file& out, const report_inputs& inputs, const config& cfg,
                         const analysis_result& analysis, const json_report_options& options) {
    const report_figures figures(cfg, analysis);
    std::string text;
    json_text json(text, options.for_html);
    json.raw("{\n");
    json.key("format").string("footprint report").raw(",\n");
    json.key("schema_version").number(json_report_schema_version).raw(",\n");
    json.key("generated").string(iso_8601(inputs.stamp)).raw(",\n");
    json.key("generated_stamp").string(inputs.stamp).raw(",\n");
    json.key("configuration").string(inputs.configuration).raw(",\n");
    json.key("image").string(inputs.image).raw(",\n");
    json.key("output_mapping").string(inputs.output_mapping).raw(",\n");
    write_memories(json, figures);
    write_summary(json, figures, analysis);
    write_blocks(json, cfg, analysis);
    // One walk over each section's symbols for its count of distinct ones.
    std::vector<std::int64_t> distinct_counts;
    std::int64_t placed = 0;
    std::int64_t placed_entries = 0;
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            // Counted once and used twice, for the total and, by position, in write_sections.
            distinct_counts.push_back(distinct_symbols_in(s));
            placed += distinct_counts.back();
            placed_entries += symbols_in(s);
        }
    }
    write_sections(json, cfg, analysis, distinct_counts);
    // A path given in the configuration takes precedence over the image of the run. The object is
    // also used for the symbols further down, so their file indexes match the "files" array.
    const debug_sources sources(cfg.given_elf_path.empty() ? inputs.image : cfg.given_elf_path);
    write_breakdowns(json, sources, cfg, analysis);
    write_replica_pairs(json, analysis);
    // The unplaced ones, one name at one address once, as in a section.
    std::unordered_set<std::pair<std::uint32_t, std::string_view>, address_and_name_hash> unplaced;
    for (const symbol& s : analysis.unplaced) {
        // The set drops repeated pairs of address and name, so its size is the number of distinct
        // unplaced symbols, while the vector's size is the number of entries.
        unplaced.emplace(s.get_start_physical_address(), s.get_name());
    }
    json.key("symbol_count").number(placed).raw(",\n");
    json.key("symbol_entry_count").number(placed_entries).raw(",\n");
    json.key("unplaced_symbol_count").number(static_cast<std::int64_t>(unplaced.size())).raw(",\n");
    json.key("unplaced_symbol_entry_count")
        .number(static_cast<std::int64_t>(analysis.unplaced.size()))
        .raw(",\n");
    // Everything before the symbols goes out here in one write. The symbol writers write to the
    // file directly, so text added to this string afterwards would be lost.
    out.write(text);
    // A thread count of 0 is treated as 1.
    const unsigned threads = std::max(1u, options.threads);
    // Both writers end their last array without a comma, because the closing brace of the document
    // comes next; a member added after them would need a separator.
    if (options.for_html) {
        write_page_symbols(out, analysis, sources, threads);
    } else {
        write_symbols(out, analysis, sources, threads);
    }
    out.write("}\n");
}

}  // namespace footprint
