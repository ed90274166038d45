#include "footprint/write_json_report.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "footprint/json_text.h"
#include "footprint/report_figures.h"

namespace footprint {

namespace {

std::optional<std::int64_t> if_sized(const auto& area, std::int64_t value) {
    if (!area.is_size_set()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t symbols_in(const section& s) {
    std::int64_t count = 0;
    for (const block<symbol>& b : s.get_symbols_memory().get_blocks()) {
        count += static_cast<std::int64_t>(b.get_memory_elements().size());
    }
    return count;
}

void write_memories(json_text& json, const report_figures& figures) {
    json.key("memories").raw("[\n");
    bool first = true;
    for (const auto& m : figures.memories) {
        json.raw(first ? "" : ",\n").raw('{');
        first = false;
        json.key("name").string(m.name);
        json.raw(", ").key("origin").number(m.origin);
        json.raw(", ").key("start").number(m.start);
        json.raw(", ").key("length").number(m.length);
        json.raw(", ").key("used").number(m.used);
        json.raw(", ").key("free").number(m.free);
        json.raw(", ").key("used_percent").percent(m.used_percent);
        json.raw(", ").key("free_percent").percent(m.free_percent);
        json.raw('}');
    }
    json.raw("\n],\n");
}

void write_summary(json_text& json, const report_figures& figures, const usage_analysis& analysis) {
    json.key("summary").raw("{\n");
    json.key("known_program_sections").raw('{');
    json.key("flash_used").number(analysis.flash_used());
    json.raw(", ").key("flash_size").number(analysis.flash().get_size());
    json.raw(", ").key("flash_percent").percent(figures.flash_percent);
    json.raw(", ").key("ram_used").number(analysis.ram_used());
    json.raw(", ").key("ram_size").number(analysis.ram().get_size());
    json.raw(", ").key("ram_percent").percent(figures.ram_percent);
    json.raw("},\n").key("free_space_sections").raw('{');
    json.key("free_flash").number(analysis.free_flash());
    json.raw(", ").key("flash_percent").percent(figures.free_flash_percent);
    json.raw(", ").key("free_ram").number(analysis.free_ram());
    json.raw(", ").key("ram_percent").percent(figures.free_ram_percent);
    json.raw("}\n},\n");
}

void write_blocks(json_text& json, const memory<section>& sections) {
    json.key("blocks").raw("[\n");
    std::int64_t number = 0;
    for (const block<section>& b : sections.get_blocks()) {
        json.raw(number == 0 ? "" : ",\n").raw('{');
        ++number;
        json.key("number").number(number);
        json.raw(", ").key("start").number(b.get_start_physical_address());
        json.raw(", ").key("end").number_or_null(if_sized(b, b.get_end_physical_address()));
        json.raw(", ").key("size").number_or_null(if_sized(b, b.get_size()));
        json.raw(", ")
            .key("sections")
            .number(static_cast<std::int64_t>(b.get_memory_elements().size()));
        json.raw('}');
    }
    json.raw(number == 0 ? "],\n" : "\n],\n");
}

void write_sections(json_text& json, const memory<section>& sections) {
    json.key("sections").raw("[\n");
    std::int64_t number = 0;
    bool first = true;
    for (const block<section>& b : sections.get_blocks()) {
        ++number;
        for (const section& s : b.get_memory_elements()) {
            json.raw(first ? "" : ",\n").raw('{');
            first = false;
            json.key("name").string(s.get_name());
            json.raw(", ").key("block").number(number);
            json.raw(", ").key("start").number(s.get_start_physical_address());
            json.raw(", ").key("kseg0_start").number(s.get_start_kseg0_address());
            json.raw(", ").key("kseg1_start").number(s.get_start_kseg1_address());
            json.raw(", ").key("end").number_or_null(if_sized(s, s.get_end_physical_address()));
            json.raw(", ").key("size").number_or_null(if_sized(s, s.get_size()));
            json.raw(", ").key("used").number_or_null(if_sized(s, s.get_used_size()));
            json.raw(", ").key("source").string(s.get_source());
            json.raw(", ").key("description").string(s.get_description());
            json.raw(", ").key("empty_area").boolean(s.is_empty_area());
            json.raw(", ").key("symbols").number(symbols_in(s));
            json.raw('}');
        }
    }
    json.raw(first ? "],\n" : "\n],\n");
}

// The end of a symbol's line from its source on, `, "source": ..., "section": ...}`, built
// once per section and source: millions of symbols share a handful of them.
class symbol_tails {
  public:
    explicit symbol_tails(bool for_html) : for_html_(for_html) {}

    void set_section(const std::string* section_name) {
        section_ = section_name;
        tails_.clear();
    }

    const std::string& tail(const std::string& source) {
        for (const auto& [known, text] : tails_) {
            if (known == &source) {
                return text;
            }
        }
        std::string text = ", \"source\": \"";
        append_json_escaped(text, source, for_html_);
        text += "\", \"section\": ";
        if (section_ != nullptr) {
            text += '"';
            append_json_escaped(text, *section_, for_html_);
            text += "\"}";
        } else {
            text += "null}";
        }
        tails_.emplace_back(&source, std::move(text));
        return tails_.back().second;
    }

  private:
    bool for_html_;
    const std::string* section_ = nullptr;
    std::vector<std::pair<const std::string*, std::string>> tails_;
};

void write_symbol(json_text& json, const symbol& s, symbol_tails& tails) {
    json.raw("{\"name\": ").string(s.get_name());
    json.raw(", \"address\": ").number(s.get_start_physical_address());
    if (s.is_size_set()) {
        json.raw(", \"end\": ").number(s.get_end_physical_address());
        json.raw(", \"size\": ").number(s.get_size());
    } else {
        json.raw(", \"end\": null, \"size\": null");
    }
    json.raw(s.is_pointer() ? ", \"pointer\": true" : ", \"pointer\": false");
    json.raw(tails.tail(s.get_source()));
    json.maybe_flush();
}

// Writes the symbols of one section (or the unplaced ones), all in order or the largest
// `limit` largest first; a symbol without a size counts as 0 bytes here.
class symbol_lister {
  public:
    symbol_lister(json_text& json, std::size_t limit, bool for_html)
        : json_(json), limit_(limit), tails_(for_html) {}

    void add(const symbol& s) {
        if (limit_ == 0) {
            write(s);
        } else {
            pending_.push_back(&s);
        }
    }

    // Ends the symbols of one section: writes the largest of them.
    void end_group() {
        if (limit_ == 0) {
            return;
        }
        const auto larger = [](const symbol* a, const symbol* b) {
            const std::uint32_t sa = a->is_size_set() ? a->get_size() : 0;
            const std::uint32_t sb = b->is_size_set() ? b->get_size() : 0;
            return sa > sb;
        };
        const std::size_t kept = std::min(limit_, pending_.size());
        std::stable_sort(pending_.begin(), pending_.end(), larger);
        for (std::size_t i = 0; i < kept; ++i) {
            write(*pending_[i]);
        }
        pending_.clear();
    }

    // The section of the symbols added next; none for the unplaced ones.
    void set_section(const std::string* section_name) { tails_.set_section(section_name); }
    bool empty() const { return first_; }

  private:
    void write(const symbol& s) {
        json_.raw(first_ ? "" : ",\n");
        first_ = false;
        write_symbol(json_, s, tails_);
    }

    json_text& json_;
    std::size_t limit_;
    symbol_tails tails_;
    std::vector<const symbol*> pending_;
    bool first_ = true;
};

void write_symbols(json_text& json, const memory<section>& sections,
                   std::span<const symbol> unplaced, std::size_t limit, bool for_html) {
    json.key("unplaced_symbols").raw("[\n");
    {
        symbol_lister lister(json, limit, for_html);
        for (const symbol& s : unplaced) {
            lister.add(s);
        }
        lister.end_group();
        json.raw(lister.empty() ? "],\n" : "\n],\n");
    }
    json.key("symbols").raw("[\n");
    symbol_lister lister(json, limit, for_html);
    for (const block<section>& b : sections.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            lister.set_section(&sec.get_name());
            for (const block<symbol>& sb : sec.get_symbols_memory().get_blocks()) {
                for (const symbol& s : sb.get_memory_elements()) {
                    lister.add(s);
                }
            }
            lister.end_group();
        }
    }
    json.raw(lister.empty() ? "]\n" : "\n]\n");
}

}  // namespace

void write_json_report(std::ostream& out, const report_inputs& inputs, const config& cfg,
                       const usage_analysis& analysis, const json_report_options& options) {
    const report_figures figures(cfg, analysis);
    json_text json(out);
    json.set_for_html(options.for_html);
    json.raw("{\n");
    json.key("format").string("footprint report").raw(",\n");
    json.key("schema_version").number(json_report_schema_version).raw(",\n");
    json.key("generated").string(inputs.generated).raw(",\n");
    json.key("configuration").string(inputs.configuration).raw(",\n");
    json.key("image").string(inputs.image).raw(",\n");
    json.key("output_mapping").string(inputs.output_mapping).raw(",\n");
    write_memories(json, figures);
    write_summary(json, figures, analysis);
    write_blocks(json, analysis.section_memory());
    write_sections(json, analysis.section_memory());
    std::int64_t placed = 0;
    for (const block<section>& b : analysis.section_memory().get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            placed += symbols_in(s);
        }
    }
    json.key("symbol_count").number(placed).raw(",\n");
    json.key("unplaced_symbol_count")
        .number(static_cast<std::int64_t>(analysis.unplaced().size()))
        .raw(",\n");
    if (options.largest_per_section != 0) {
        json.key("largest_per_section")
            .number(static_cast<std::int64_t>(options.largest_per_section))
            .raw(",\n");
    }
    write_symbols(json, analysis.section_memory(), analysis.unplaced(), options.largest_per_section,
                  options.for_html);
    json.raw("}\n");
    json.flush();
}

}  // namespace footprint
