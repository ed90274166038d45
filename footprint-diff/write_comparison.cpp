#include "footprint-diff/write_comparison.h"

#include <algorithm>

#include "footprint-diff/text_table.h"

namespace footprint_diff {

namespace {

std::string size_text(const std::optional<std::int64_t>& size) {
    return size ? std::to_string(*size) : "-";
}

std::string signed_text(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

void heading(std::ostream& out, const std::string& title, bool markdown) {
    out << (markdown ? "\n### " : "\n") << title << (markdown ? "\n\n" : "\n");
}

void table(std::ostream& out, const text_table& t, bool markdown) {
    if (markdown) {
        t.write_markdown(out);
    } else {
        t.write_text(out);
    }
}

// "added" or "removed", else empty.
std::string note(const change_row& row) {
    return row.added() ? "added" : row.removed() ? "removed" : "";
}

}  // namespace

void write_comparison(std::ostream& out, const comparison_page& page, bool markdown) {
    const comparison& c = *page.compared;
    out << (markdown ? "## " : "") << "footprint-diff: " << page.old_path << " -> " << page.new_path
        << "\n";

    heading(out, "Memories (bytes used)", markdown);
    text_table memories({"Memory", ">Old", ">New", ">Change"});
    for (const change_row& row : c.memories) {
        memories.add_row({row.name, size_text(row.old_size), size_text(row.new_size),
                          signed_text(row.change())});
    }
    table(out, memories, markdown);

    heading(out, "Sections (bytes), largest change first", markdown);
    text_table sections({"Section", ">Old", ">New", ">Change", ""});
    for (const change_row& row : c.sections) {
        sections.add_row({row.name, size_text(row.old_size), size_text(row.new_size),
                          signed_text(row.change()), note(row)});
    }
    table(out, sections, markdown);

    heading(out, "Blocks (bytes), largest change first", markdown);
    text_table blocks({"Block", "Sections", ">Old", ">New", ">Change", ""});
    for (const change_row& row : c.blocks) {
        blocks.add_row({row.name, row.detail, size_text(row.old_size), size_text(row.new_size),
                        signed_text(row.change()), note(row)});
    }
    table(out, blocks, markdown);

    const std::size_t listed =
        page.top == 0 ? c.symbols.size() : std::min(page.top, c.symbols.size());
    std::string title = "Symbols (bytes): " + std::to_string(c.symbols_added) + " added, " +
                        std::to_string(c.symbols_removed) + " removed, " +
                        std::to_string(c.symbols_changed) + " changed";
    if (listed < c.symbols.size()) {
        title += "; the " + std::to_string(listed) + " largest changes shown (--all for all)";
    }
    heading(out, title, markdown);
    if (!c.symbols.empty()) {
        text_table symbols({"Symbol", "Section", "Source", ">Old", ">New", ">Change", ""});
        for (std::size_t i = 0; i < listed; ++i) {
            const change_row& row = c.symbols[i];
            symbols.add_row({row.name, row.detail, row.source, size_text(row.old_size),
                             size_text(row.new_size), signed_text(row.change()), note(row)});
        }
        table(out, symbols, markdown);
    }

    const auto& budgets = *page.budgets;
    if (budgets.empty()) {
        return;
    }
    std::size_t exceeded = 0;
    for (const budget_result& r : budgets) {
        exceeded += r.passed ? 0 : 1;
    }
    heading(out, "Budgets", markdown);
    for (const budget_result& r : budgets) {
        out << (markdown ? "- " : "  ") << (r.passed ? "within budget: " : "BUDGET EXCEEDED: ")
            << r.line << "\n";
    }
    out << (markdown ? "\n**" : "")
        << (exceeded == 0 ? "Within every budget"
                          : std::to_string(exceeded) + " of " + std::to_string(budgets.size()) +
                                (budgets.size() == 1 ? " budget" : " budgets") + " exceeded")
        << (markdown ? "**\n" : "\n");
}

}  // namespace footprint_diff
