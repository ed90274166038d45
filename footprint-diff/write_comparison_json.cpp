/*
 * Writes one comparison, with its budget results, as a single JSON object straight to a stream,
 * piece by piece. The small helpers return the text of one value or one object, and the array
 * writer and the main function place these between the commas and brackets that they write
 * themselves. Text taken from the input goes through the same escaping step, while keys and status
 * words are written as they stand. The page's two pointers are followed without a test, so both
 * must be set; its row limit and its switch for unchanged rows are not read here.
 */
#include <cstdio>

#include "footprint-diff/write_comparison.h"

namespace footprint_diff {

namespace {

// A JSON string of bytes: each byte one character U+0000 to U+00FF, as footprint writes
// its reports, so the file is ASCII and every byte comes back.
std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        // Where plain char is signed, byte 0xE9 would be negative and print as ffffffe9; as
        // unsigned char it gives the four digits 00e9.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char text[8];
            std::snprintf(text, sizeof text, "\\u%04x", c);
            out += text;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// An absent number becomes null, which keeps it apart from a present 0.
std::string optional_number(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : "null";
}

// Empty text is written as null, not as an empty JSON string, so this suits only fields where
// empty means that there is nothing to tell.
std::string optional_text(const std::string& text) {
    return text.empty() ? "null" : quoted(text);
}

// The tests run in this order, so an added or removed row is reported as such without changed()
// being asked.
std::string status(const change_row& row) {
    return row.added()     ? "added"
           : row.removed() ? "removed"
           : row.changed() ? "changed"
                           : "unchanged";
}

// The fields every row has; `extra` are those of its kind, written first.
std::string row_json(const change_row& row, const std::string& extra) {
    // `extra` lands directly behind the name's value, so it must be empty or begin with a comma.
    // The note is written only for rows that are neither added nor removed; for the others it is
    // null.
    return "{\"name\": " + quoted(row.name) + extra +
           ", \"old_size\": " + optional_number(row.old_size) +
           ", \"new_size\": " + optional_number(row.new_size) +
           ", \"change\": " + std::to_string(row.change()) + ", \"status\": \"" + status(row) +
           "\", \"note\": " + optional_text(row.added() || row.removed() ? "" : row.note) + "}";
}

// Writes the key and its array with nothing after the bracket, so the caller supplies the comma.
// Both key arguments go out unescaped and must be plain words. A null `detail_key` leaves
// row.detail out of the output.
void rows_json(std::ostream& out, const char* key, const std::vector<change_row>& rows,
               const char* detail_key) {
    out << "\"" << key << "\": [";
    // The separator goes before each row and gains its comma only after the first: three rows get
    // two commas, and none trails, which JSON would reject.
    const char* separator = "\n";
    for (const change_row& row : rows) {
        const std::string extra =
            detail_key == nullptr ? ""
                                  : std::string(", \"") + detail_key + "\": " + quoted(row.detail);
        out << separator << row_json(row, extra);
        separator = ",\n";
    }
    out << (rows.empty() ? "]" : "\n]");
}

std::string side_json(const std::optional<report::section>& s) {
    if (!s) {
        return "null";
    }
    return "{\"section\": " + quoted(s->name) + ", \"size\": " + optional_number(s->size) +
           ", \"used\": " + optional_number(s->used) +
           ", \"symbol_count\": " + optional_number(s->symbol_count) + "}";
}

// Any kind other than use and growth comes out as equal_replicas, so a new kind needs its own case
// here.
const char* kind_name(budget::kind k) {
    return k == budget::kind::use ? "use" : k == budget::kind::growth ? "growth" : "equal_replicas";
}

// value x 100 / length, two decimals, as a JSON number.
std::string hundredths(std::int64_t value, std::int64_t length) {
    // `length` must not be 0, since the quotient would print as inf or nan, which JSON has no
    // number for; the callers test for it first. 1 of 3 gives 33.33.
    char text[48];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(value) * 100.0 / static_cast<double>(length));
    return text;
}

}  // namespace

void write_comparison_json(std::ostream& out, const comparison_page& page) {
    const comparison& c = *page.compared;
    const auto& budgets = *page.budgets;
    // The verdict stands before the budgets in the output, so the failed ones are counted in a
    // pass of their own.
    std::size_t exceeded = 0;
    for (const budget_result& r : budgets) {
        exceeded += r.passed ? 0 : 1;
    }
    out << "{\n\"format\": \"footprint comparison\",\n\"schema_version\": 1,\n"
        << "\"old\": " << quoted(page.old_path) << ",\n\"new\": " << quoted(page.new_path) << ",\n"
        << "\"verdict\": {\"no_change\": " << (c.no_change() ? "true" : "false")
        << ", \"budget_count\": " << budgets.size() << ", \"budgets_exceeded\": " << exceeded
        << "},\n\"budgets\": [";
    const char* separator = "\n";
    for (const budget_result& r : budgets) {
        const budget& b = *r.limit;
        // A budget on equal replicas gets null for its memory, limit, headroom and percentage;
        // value, passed and text are written for every kind. For the others headroom is the limit
        // less the value: 1000 less 900 gives 100.
        const bool replicas = b.what == budget::kind::equal_replicas;
        out << separator << "{\"kind\": \"" << kind_name(b.what)
            << "\", \"memory\": " << (replicas ? "null" : quoted(b.memory))
            << ", \"limit\": " << (replicas ? "null" : quoted(b.text)) << ", \"value\": " << r.value
            << ", \"limit_bytes\": " << (replicas ? "null" : std::to_string(r.limit_bytes))
            << ", \"headroom\": " << (replicas ? "null" : std::to_string(r.limit_bytes - r.value))
            << ", \"percent_of_length\": "
            << (replicas || r.length <= 0 ? "null" : hundredths(r.value, r.length))
            << ", \"passed\": " << (r.passed ? "true" : "false") << ", \"text\": " << quoted(r.line)
            << "}";
        separator = ",\n";
    }
    out << (budgets.empty() ? "]" : "\n]") << ",\n\"memories\": [";
    separator = "\n";
    for (const memory_row& m : c.memories) {
        out << separator << "{\"name\": " << quoted(m.name) << ", \"old_used\": " << m.old_used
            << ", \"new_used\": " << m.new_used << ", \"change\": " << m.change()
            << ", \"new_length\": " << m.new_length << ", \"headroom\": " << m.headroom()
            << ", \"new_used_percent_of_length\": "
            << (m.new_length <= 0 ? "null" : hundredths(m.new_used, m.new_length)) << "}";
        separator = ",\n";
    }
    // The bracket closes on a new line even when no memory was listed; JSON allows blank space
    // inside an empty array.
    out << "\n],\n\"free_space_sections\": " << c.free_space_sections << ",\n";
    rows_json(out, "sections", c.sections, nullptr);
    out << ",\n";
    // The same field, row.detail, appears under a different key for each kind of row: "sections"
    // for blocks, "memory" for components and source files.
    rows_json(out, "blocks", c.blocks, "sections");
    out << ",\n";
    rows_json(out, "components", c.components, "memory");
    out << ",\n";
    // Null here means that there is no list at all, unlike an empty array, and only then does
    // source_files_note carry its text.
    if (c.source_files) {
        rows_json(out, "source_files", *c.source_files, "memory");
    } else {
        out << "\"source_files\": null";
    }
    out << ",\n\"source_files_note\": " << optional_text(c.source_files ? "" : c.source_files_note)
        << ",\n\"replica_pairs\": [";
    separator = "\n";
    // `differs` is derived from the difference text, so the two fields cannot contradict each
    // other.
    for (const replica_pair& p : c.replicas) {
        out << separator << "{\"name\": " << quoted(p.name)
            << ", \"replica_1\": " << side_json(p.replica_1)
            << ", \"replica_2\": " << side_json(p.replica_2)
            << ", \"differs\": " << (p.difference.empty() ? "false" : "true")
            << ", \"difference\": " << optional_text(p.difference) << "}";
        separator = ",\n";
    }
    out << (c.replicas.empty() ? "]" : "\n]")
        << ",\n\"symbols\": {\"added_count\": " << c.symbols_added
        << ", \"removed_count\": " << c.symbols_removed
        << ", \"changed_count\": " << c.symbols_changed
        << ", \"unchanged_count\": " << c.symbols_unchanged
        << ", \"renumbered_count\": " << c.symbols_renumbered << ", \"changes\": [";
    separator = "\n";
    // The counts above come from the comparison's own counters, not from the number of rows
    // written here.
    for (const change_row& row : c.symbols) {
        out << separator
            << row_json(row, ", \"section\": " + quoted(row.detail) +
                                 ", \"sources\": " + quoted(row.sources));
        separator = ",\n";
    }
    out << (c.symbols.empty() ? "]" : "\n]") << "}\n}\n";
}

}  // namespace footprint_diff
