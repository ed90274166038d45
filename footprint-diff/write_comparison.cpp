/*
 * Renders a finished comparison as a report, in plain text or Markdown, from one sequence of
 * sections: verdict, budgets, memories, sections, blocks, components, source files, replica pairs
 * and symbols. Small helpers turn numbers, shares and notes into cell strings, text_table lays
 * them out, and the `markdown` flag is passed down through them so that both forms share the same
 * content. Headings carry counts over the full lists, while the tables below may leave out
 * unchanged rows. The comparison is only read here, and the output goes straight to the given
 * stream.
 */
#include "footprint-diff/write_comparison.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "footprint-diff/text_table.h"

namespace footprint_diff {

namespace {

// A number, with thousands separators in Markdown.
std::string number(std::int64_t v, bool markdown) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (markdown) {
        // Works from the right, so an inserted comma never shifts the positions still to come:
        // 1234567 becomes 1234,567 and then 1,234,567.
        for (std::size_t at = digits.size(); at > 3; at -= 3) {
            digits.insert(at - 3, ",");
        }
    }
    return (v < 0 ? "-" : "") + digits;
}

// A sentence with thousands separators in its whole numbers of more than three digits
// (not in hexadecimal ones, nor after a decimal point).
std::string separated(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // isalnum also accepts digits, so once the first digit of a run is skipped, as in x1234,
        // the rest of the run is copied unchanged too.
        const bool after_word =
            i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0 ||
                      text[i - 1] == '.' || text[i - 1] == '_');
        if (!digit || after_word) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        // In 0x1F400 the leading 0 is followed by a letter and stays as it is, and the later
        // digits each follow a letter or digit. A point after the run also leaves it alone, so
        // 1234.5 is not split.
        const bool word_follows =
            end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) != 0 ||
                                  text[end] == '_' || text[end] == '.');
        std::string digits = text.substr(i, end - i);
        if (!word_follows) {
            for (std::size_t at = digits.size(); at > 3; at -= 3) {
                digits.insert(at - 3, ",");
            }
        }
        out += digits;
        i = end;
    }
    return out;
}

// A missing size shows as "-", which keeps it apart from a size of 0.
std::string size_text(const std::optional<std::int64_t>& size, bool markdown) {
    return size ? number(*size, markdown) : "-";
}

// Only the plus is added here, as number() already writes the minus; zero gets no sign.
std::string signed_text(std::int64_t v, bool markdown) {
    return (v > 0 ? "+" : "") + number(v, markdown);
}

// The change as a share of the old size, two decimals; "-" where the old size is 0.
std::string per_cent(std::int64_t old_size, std::int64_t change) {
    if (old_size == 0) {
        return "-";
    }
    char text[48];
    // The sign is always written: 200 growing by 50 gives +25.00%, and no change gives +0.00%.
    std::snprintf(text, sizeof text, "%+.2f%%",
                  static_cast<double>(change) * 100.0 / static_cast<double>(old_size));
    return text;
}

// Added and removed rows get an empty cell, since they have no share to state and the note column
// already names the case.
std::string per_cent(const change_row& row) {
    return row.added() || row.removed() ? "" : per_cent(row.old_size.value_or(0), row.change());
}

// Markdown needs the blank line after the heading and has the title escaped here, so callers pass
// plain text.
void heading(std::ostream& out, const std::string& title, bool markdown) {
    out << (markdown ? "\n### " + text_table::markdown_text(title) : "\n" + title)
        << (markdown ? "\n\n" : "\n");
}

// A table without rows prints nothing, not even its heads; the heading above it then stands alone
// with its counts.
void table(std::ostream& out, const text_table& t, bool markdown) {
    if (t.empty()) {
        return;
    }
    if (markdown) {
        t.write_markdown(out);
    } else {
        t.write_text(out);
    }
}

// "added", "removed" or the row's own note.
std::string note(const change_row& row) {
    return row.added() ? "added" : row.removed() ? "removed" : row.note;
}

// A path that ends in a slash is returned whole, since cutting it would leave an empty name.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

std::size_t changed_count(const std::vector<change_row>& rows) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const change_row& r) { return r.changed(); }));
}

// "2 changed, 19 unchanged"
std::string counts(const std::vector<change_row>& rows) {
    const std::size_t changed = changed_count(rows);
    return std::to_string(changed) + " changed, " + std::to_string(rows.size() - changed) +
           " unchanged";
}

// Builds the one-line result: the budget outcome first, if there are budgets, then the memories
// whose use changed. With one of two budgets failed and one memory grown, the Markdown form reads
// like "1 of 2 budgets exceeded; flash +1,024 bytes".
std::string verdict(const comparison_page& page, bool markdown) {
    const comparison& c = *page.compared;
    const auto& budgets = *page.budgets;
    std::string text;
    if (!budgets.empty()) {
        std::size_t exceeded = 0;
        for (const budget_result& r : budgets) {
            exceeded += r.passed ? 0 : 1;
        }
        text = exceeded == 0 ? "within every budget"
                             : std::to_string(exceeded) + " of " + std::to_string(budgets.size()) +
                                   (budgets.size() == 1 ? " budget" : " budgets") + " exceeded";
        text += "; ";
    }
    if (c.no_change()) {
        return text + "no change";
    }
    std::string memories;
    for (const memory_row& m : c.memories) {
        if (m.change() != 0) {
            memories += (memories.empty() ? "" : ", ") + m.name + " " +
                        signed_text(m.change(), markdown) + " bytes";
        }
    }
    // Reached with no memory listed when something else differs, so the line must not claim that
    // nothing changed.
    return text + (memories.empty() ? "memories unchanged, the layout changed" : memories);
}

// A table of change rows: the changed ones, or all with --all.
void change_table(std::ostream& out, const std::vector<change_row>& rows,
                  std::vector<std::string> heads, bool with_detail, const comparison_page& page,
                  bool markdown) {
    text_table t(std::move(heads));
    for (const change_row& row : rows) {
        if (!row.changed() && !page.all) {
            continue;
        }
        std::vector<std::string> cells = {row.name};
        if (with_detail) {
            cells.push_back(row.detail);
        }
        // The order must match the heads the caller passes: name, detail if asked for, old, new,
        // change, share, note. `with_detail` and the heads have to agree, because add_row would
        // pad or cut a mismatched row silently and the values would sit under the wrong heads.
        cells.insert(cells.end(),
                     {size_text(row.old_size, markdown), size_text(row.new_size, markdown),
                      signed_text(row.change(), markdown), per_cent(row), note(row)});
        t.add_row(std::move(cells));
    }
    table(out, t, markdown);
}

}  // namespace

// Both page.compared and page.budgets are dereferenced unchecked, so the caller must set them;
// having no budgets is an empty list, not a null pointer.
void write_comparison(std::ostream& out, const comparison_page& page, bool markdown) {
    const comparison& c = *page.compared;
    if (markdown) {
        out << "## footprint-diff: " << text_table::markdown_text(base_name(page.old_path))
            << " -> " << text_table::markdown_text(base_name(page.new_path))
            << "\n\n**Verdict: " << verdict(page, true) << "**\n";
    } else {
        out << "footprint-diff: " << page.old_path << " -> " << page.new_path << "\n"
            << "Verdict: " << verdict(page, false) << "\n";
    }
    if (!page.budgets->empty()) {
        if (markdown) {
            // The blank line separates the list from the verdict paragraph.
            out << "\n";
        }
        for (const budget_result& r : *page.budgets) {
            // Separators are added to the finished budget sentence only for Markdown; the terminal
            // form prints it untouched.
            out << (markdown ? "- " : "  ") << (r.passed ? "within budget: " : "BUDGET EXCEEDED: ")
                << (markdown ? text_table::markdown_text(separated(r.line)) : r.line) << "\n";
        }
    }

    heading(out, "Memories (bytes used)", markdown);
    text_table memories({"Memory", ">Old", ">New", ">Change", ">Per cent", ">Headroom"});
    // Every memory is listed, changed or not, since the headroom matters even when the use stayed
    // the same.
    for (const memory_row& m : c.memories) {
        memories.add_row({m.name, number(m.old_used, markdown), number(m.new_used, markdown),
                          signed_text(m.change(), markdown), per_cent(m.old_used, m.change()),
                          number(m.headroom(), markdown)});
    }
    table(out, memories, markdown);

    heading(out,
            "Sections (bytes): " + counts(c.sections) +
                (c.free_space_sections > 0 ? ", free space left out" : ""),
            markdown);
    change_table(out, c.sections, {"Section", ">Old", ">New", ">Change", ">Per cent", ""}, false,
                 page, markdown);

    heading(out, "Blocks (bytes, by address range): " + counts(c.blocks), markdown);
    change_table(out, c.blocks, {"Block", "Sections", ">Old", ">New", ">Change", ">Per cent", ""},
                 true, page, markdown);

    heading(out, "Components (bytes covered by symbols): " + counts(c.components), markdown);
    change_table(out, c.components, {"Component", ">Old", ">New", ">Change", ">Per cent", ""},
                 false, page, markdown);

    // An absent list means that source files could not be compared, and the heading gives the
    // reason; a list that is present but empty still gets its counts.
    if (c.source_files) {
        heading(out, "Source files (bytes): " + counts(*c.source_files), markdown);
        change_table(out, *c.source_files,
                     {"Source file", ">Old", ">New", ">Change", ">Per cent", ""}, false, page,
                     markdown);
    } else {
        heading(out, "Source files: not compared (" + c.source_files_note + ")", markdown);
    }

    // An empty difference text marks a pair as alike; the count and the row filter below both rely
    // on this.
    std::size_t differing = 0;
    for (const replica_pair& p : c.replicas) {
        differing += p.difference.empty() ? 0 : 1;
    }
    heading(out,
            "Replica pairs of the new report: " +
                (differing == 0 ? std::to_string(c.replicas.size()) + " alike"
                                : std::to_string(differing) + " of " +
                                      std::to_string(c.replicas.size()) + " differ"),
            markdown);
    text_table replicas({"Pair", ">Replica 1", ">Replica 2", "Difference"});
    for (const replica_pair& p : c.replicas) {
        if (p.difference.empty() && !page.all) {
            continue;
        }
        // Shows "-" both for a replica that is absent and for one whose size is not known; the
        // difference column has to tell them apart.
        const auto side = [&](const std::optional<report::section>& s) {
            return s ? size_text(s->size, markdown) : std::string("-");
        };
        replicas.add_row({p.name, side(p.replica_1), side(p.replica_2), p.difference});
    }
    table(out, replicas, markdown);

    // A top of 0 means no limit. Otherwise the rows are taken from the front, so c.symbols must
    // already be sorted with the largest changes first for the title to hold.
    const std::size_t listed =
        page.top == 0 ? c.symbols.size() : std::min(page.top, c.symbols.size());
    std::string title = "Symbols (bytes): " + std::to_string(c.symbols_added) + " added, " +
                        std::to_string(c.symbols_removed) + " removed, " +
                        std::to_string(c.symbols_changed) + " changed, " +
                        std::to_string(c.symbols_unchanged) + " unchanged";
    // With 500 symbols in the list and a top of 30, the title ends in "the 30 largest changes
    // shown"; the counts before it still cover the whole comparison.
    if (listed < c.symbols.size()) {
        title += "; the " + std::to_string(listed) + " largest changes shown (--all for all)";
    }
    heading(out, title, markdown);
    // Built here rather than by change_table because symbols have a sources column, no share
    // column and a limit on rows.
    text_table symbols({"Symbol", "Section", "Sources", ">Old", ">New", ">Change", ""});
    for (std::size_t i = 0; i < listed; ++i) {
        const change_row& row = c.symbols[i];
        symbols.add_row({row.name, row.detail, row.sources, size_text(row.old_size, markdown),
                         size_text(row.new_size, markdown), signed_text(row.change(), markdown),
                         note(row)});
    }
    table(out, symbols, markdown);
}

}  // namespace footprint_diff
