/*
 * Prints a finished comparison as one page, for a terminal or as Markdown. write_comparison() goes
 * from the title and the verdict through budgets and memories to the lists of changes, the replica
 * pairs and the symbols. Sections, blocks, components and source files share one path:
 * change_part() has change_table() pick and format the rows and hands the table to part(), which
 * drops columns that tell nothing and prints a heading with the table or a single line. Cells go
 * in unescaped, since text_table escapes them in Markdown; headings and budget lines are escaped
 * here.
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
    // The sign is set aside, or it would be counted as a digit: -123456 would come out as
    // "-,123,456" instead of "-123,456".
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (markdown) {
        // Goes from the right, so an insertion does not move the places still to come: 1234567
        // becomes "1234,567" at 7, then "1,234,567" at 4.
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
        // A digit right after a letter, digit, point or underscore belongs to a word or a fraction
        // and is copied singly. In "0x2000" the first 0 does start a run, but the x behind it
        // keeps it as it is, and 2000 is then copied digit by digit after the x.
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
        // What follows counts as well: "1234 bytes" becomes "1,234 bytes", while "1234.56" and
        // "1234_a" stay as they are.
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

// A missing size shows as "-", so that it does not read as a size of 0.
std::string size_text(const std::optional<std::int64_t>& size, bool markdown) {
    return size ? number(*size, markdown) : "-";
}

// number() brings the minus, so a plus is all that is added; 0 has no sign.
std::string signed_text(std::int64_t v, bool markdown) {
    return (v > 0 ? "+" : "") + number(v, markdown);
}

// The change as a share of the old size, two decimals; "-" where the old size is 0.
std::string per_cent(std::int64_t old_size, std::int64_t change) {
    if (old_size == 0) {
        return "-";
    }
    char text[48];
    // From 400 to 500 the change of 100 gives "+25.00%"; the format shows the plus as well as the
    // minus.
    std::snprintf(text, sizeof text, "%+.2f%%",
                  static_cast<double>(change) * 100.0 / static_cast<double>(old_size));
    return text;
}

// An added or removed row gets an empty cell, as its note tells the reason. For other rows a
// missing old size counts as 0 and so ends as "-".
std::string per_cent(const change_row& row) {
    return row.added() || row.removed() ? "" : per_cent(row.old_size.value_or(0), row.change());
}

// A heading; one `alone`, without a table after it, has no empty line of its own.
void heading(std::ostream& out, const std::string& title, bool markdown, bool alone = false) {
    // Titles are escaped at this one place, so callers pass them plain.
    out << (markdown ? "\n### " + text_table::markdown_text(title) : "\n" + title)
        << (markdown && !alone ? "\n\n" : "\n");
}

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

// Puts the budgets' outcome before the changes, so a page without budgets starts with the changes.
// The page's pointers are followed without a test.
std::string verdict(const comparison_page& page, bool markdown) {
    const comparison& c = *page.compared;
    const auto& budgets = *page.budgets;
    std::string text;
    if (!budgets.empty()) {
        std::size_t exceeded = 0;
        for (const budget_result& r : budgets) {
            exceeded += r.passed ? 0 : 1;
        }
        // The noun follows the number of budgets given, not of those exceeded: "1 of 3 budgets
        // exceeded", but "1 of 1 budget exceeded".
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
    // The comparison can hold changes although no memory's use differs, for instance when growth
    // and shrinking cancel out; words then take the place of an empty list.
    return text + (memories.empty() ? "memories unchanged, the layout changed" : memories);
}

// A table of change rows: the changed ones, or all with --all.
text_table change_table(const std::vector<change_row>& rows, std::vector<std::string> heads,
                        bool with_detail, const comparison_page& page, bool markdown) {
    text_table t(std::move(heads));
    for (const change_row& row : rows) {
        if (!row.changed() && !page.all) {
            continue;
        }
        // The order must match `heads`: name, the detail if asked for, old, new, change, per cent,
        // note. A mismatch would go unnoticed, since add_row() fills up or cuts the row to the
        // number of heads.
        std::vector<std::string> cells = {row.name};
        if (with_detail) {
            cells.push_back(row.detail);
        }
        cells.insert(cells.end(),
                     {size_text(row.old_size, markdown), size_text(row.new_size, markdown),
                      signed_text(row.change(), markdown), per_cent(row), note(row)});
        t.add_row(std::move(cells));
    }
    return t;
}

// A part of the comparison: its heading and its table, or, with no row to show, the one line
// `nothing`. Columns of `uniform` that hold the same on every row are left out and said once
// in the heading; so is the notes column when no row has a note.
void part(std::ostream& out, std::string title, const std::string& nothing, text_table t,
          const std::vector<std::string>& uniform, bool markdown) {
    // An empty table means that no row passed the caller's filter, so the text in `nothing` has to
    // make sense by itself.
    if (t.empty()) {
        heading(out, nothing, markdown, true);
        return;
    }
    std::string same;
    for (const std::string& head : uniform) {
        // With "RAM" in each cell of the column Memory, the column goes and the heading ends in ";
        // on every row: Memory RAM". A single row keeps its columns, because drop_if_uniform()
        // asks for two.
        if (const auto value = t.drop_if_uniform(head)) {
            same += (same.empty() ? "" : ", ") + head + " " + (value->empty() ? "-" : *value);
        }
    }
    // The notes column is the one with the empty head. The first such head is taken, so no other
    // column may have an empty one.
    t.drop_if_all("", "");
    if (!same.empty()) {
        title += "; on every row: " + same;
    }
    // Written only now, because the title is not complete until the columns have been tried.
    heading(out, title, markdown);
    table(out, t, markdown);
}

// "Sections (bytes): 2 changed, 19 unchanged", or with nothing changed "Sections (bytes): no
// change (19 unchanged)".
std::string counted_title(const std::string& what, const std::vector<change_row>& rows,
                          const std::string& more, bool nothing) {
    // The caller says which title it wants; `nothing` is not worked out from the rows. `more` goes
    // inside the parentheses here and brings them in even for 0 unchanged: "(0 unchanged, free
    // space left out)".
    if (nothing) {
        const std::size_t unchanged = rows.size() - changed_count(rows);
        return what + ": no change" +
               (unchanged > 0 || !more.empty()
                    ? " (" + std::to_string(unchanged) + " unchanged" + more + ")"
                    : "");
    }
    return what + ": " + counts(rows) + more;
}

// The use as a share of the memory's length, two decimals; "-" for a length of 0.
std::string of_length(std::int64_t used, std::int64_t length) {
    if (length <= 0) {
        return "-";
    }
    char text[48];
    // A share and not a change, so it has no plus: 512 of 2048 gives "25.00%". Use beyond the
    // length shows as more than 100.
    std::snprintf(text, sizeof text, "%.2f%%",
                  static_cast<double>(used) * 100.0 / static_cast<double>(length));
    return text;
}

// Makes both titles in advance, since it is part() that finds out whether the table has rows. With
// `with_detail` the second head must be that of the detail column.
void change_part(std::ostream& out, const std::string& what, const std::vector<change_row>& rows,
                 const std::string& more, std::vector<std::string> heads, bool with_detail,
                 const comparison_page& page, bool markdown) {
    // Copies heads[1] before `heads` is moved away below. Without a detail column there is nothing
    // to move into the heading, so the list is empty.
    const std::vector<std::string> uniform =
        with_detail ? std::vector<std::string>{heads[1]} : std::vector<std::string>{};
    text_table t = change_table(rows, std::move(heads), with_detail, page, markdown);
    part(out, counted_title(what, rows, more, false), counted_title(what, rows, more, true),
         std::move(t), uniform, markdown);
}

}  // namespace

// page.compared and page.budgets must both be set, as they are used without a test; no budgets
// means an empty list, not a null pointer. The title has the bare file names in Markdown and the
// full paths in a terminal.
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
            // Sets the list apart from the verdict's paragraph.
            out << "\n";
        }
        for (const budget_result& r : *page.budgets) {
            // The line comes as finished text, so its thousands separators can only be put in
            // afterwards; the terminal form goes without them, as number() does.
            out << (markdown ? "- " : "  ") << (r.passed ? "within budget: " : "BUDGET EXCEEDED: ")
                << (markdown ? text_table::markdown_text(separated(r.line)) : r.line) << "\n";
        }
    }

    heading(out, "Memories (bytes used)", markdown);
    text_table memories(
        {"Memory", ">Old", ">New", ">% of length", ">Change", ">Per cent", ">Headroom"});
    // Memories are listed whether they changed or not, without regard to page.all, unlike the
    // lists of changes below. The share of the length sets the new use against the new length.
    for (const memory_row& m : c.memories) {
        memories.add_row({m.name, number(m.old_used, markdown), number(m.new_used, markdown),
                          of_length(m.new_used, m.new_length), signed_text(m.change(), markdown),
                          per_cent(m.old_used, m.change()), number(m.headroom(), markdown)});
    }
    table(out, memories, markdown);

    // Here and in the calls below the last, empty head is the notes column that part() looks for.
    // Sections have no detail column, hence `false`.
    change_part(out, "Sections (bytes)", c.sections,
                c.free_space_sections > 0 ? ", free space left out" : "",
                {"Section", ">Old", ">New", ">Change", ">Per cent", ""}, false, page, markdown);
    change_part(out, "Blocks (bytes, by address range)", c.blocks, "",
                {"Block", "Sections", ">Old", ">New", ">Change", ">Per cent", ""}, true, page,
                markdown);
    // Before the symbols: where their changes go, memory by memory.
    change_part(out, "Components by memory (bytes)", c.components, "",
                {"Component", "Memory", ">Old", ">New", ">Change", ">Per cent", ""}, true, page,
                markdown);
    // No list is not the same as an empty one: an empty list reads "no change", while a missing
    // one gives the reason from source_files_note.
    if (c.source_files) {
        change_part(out, "Source files by memory (bytes)", *c.source_files, "",
                    {"Source file", "Memory", ">Old", ">New", ">Change", ">Per cent", ""}, true,
                    page, markdown);
    } else {
        heading(out, "Source files: not compared (" + c.source_files_note + ")", markdown, true);
    }

    std::size_t differing = 0;
    // An empty difference means that the pair is alike. They are counted before the table is
    // filled, because the title needs the number also when the alike pairs are left out.
    for (const replica_pair& p : c.replicas) {
        differing += p.difference.empty() ? 0 : 1;
    }
    text_table replicas({"Pair", ">Replica 1", ">Replica 2", "Difference"});
    for (const replica_pair& p : c.replicas) {
        if (p.difference.empty() && !page.all) {
            continue;
        }
        // A pair may lack one of its sections; that side shows "-".
        const auto side = [&](const std::optional<report::section>& s) {
            return s ? size_text(s->size, markdown) : std::string("-");
        };
        replicas.add_row({p.name, side(p.replica_1), side(p.replica_2), p.difference});
    }
    // Tells the outcome in full, as it serves both as the table's heading and as the line that
    // stands in for an empty table. With 8 pairs, 2 of them different, it ends in "2 of 8 differ".
    const std::string replica_title =
        c.replicas.empty() ? "Replica pairs of the new report: none (no .R1_ or .R2_ section)"
        : differing == 0
            ? "Replica pairs of the new report: " + std::to_string(c.replicas.size()) + " alike"
            : "Replica pairs of the new report: " + std::to_string(differing) + " of " +
                  std::to_string(c.replicas.size()) + " differ";
    part(out, replica_title, replica_title, std::move(replicas), {}, markdown);

    // A `top` of 0 means no limit. Otherwise the first ones are taken as they come, so c.symbols
    // must be ordered with the largest changes first for the title below to be true.
    const std::size_t listed =
        page.top == 0 ? c.symbols.size() : std::min(page.top, c.symbols.size());
    std::string title = "Symbols (bytes): " + std::to_string(c.symbols_added) + " added, " +
                        std::to_string(c.symbols_removed) + " removed, " +
                        std::to_string(c.symbols_changed) + " changed, " +
                        std::to_string(c.symbols_unchanged) + " unchanged";
    if (c.symbols_renumbered > 0) {
        title += " (" + std::to_string(c.symbols_renumbered) + " renumbered by the compiler)";
    }
    // Said only when symbols are left out: of 50 with a top of 20 "the 20 largest changes shown";
    // with a top of 0 or 60 nothing is added.
    if (listed < c.symbols.size()) {
        title += "; the " + std::to_string(listed) + " largest changes shown (--all for all)";
    }
    text_table symbols({"Symbol", "Section", "Sources", ">Old", ">New", ">Change", ""});
    // The rows are not tested with changed() as in change_table(): the list is printed as it
    // stands, up to the limit. There is no column of per cents, but one of sources, which part()
    // moves into the heading when it is the same on two rows or more.
    for (std::size_t i = 0; i < listed; ++i) {
        const change_row& row = c.symbols[i];
        symbols.add_row({row.name, row.detail, row.sources, size_text(row.old_size, markdown),
                         size_text(row.new_size, markdown), signed_text(row.change(), markdown),
                         note(row)});
    }
    part(out, title,
         "Symbols (bytes): no change (" + std::to_string(c.symbols_unchanged) + " unchanged)",
         std::move(symbols), {"Sources"}, markdown);
}

}  // namespace footprint_diff
