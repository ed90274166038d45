/*
 * Prints the stack figures for people, as aligned text for a terminal or as Markdown. write goes
 * through the summary in a fixed order: verdict and checks, the table of entry points, the stacked
 * interrupts, then the unknown calls and the functions not analysed or unreached, which appear
 * only when there are some. Names and paths are collected raw and escaped once on output, by
 * write_table or the text helper; escaping them earlier as well would double the backslashes in
 * Markdown. Depths and totals are taken from the summary as they stand, not added up here.
 */
#include "stackdepth/stack_report.h"
#include "stackdepth/hex_address.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace stackdepth {

namespace {

// A name as the image holds it, control characters shown as \xNN; for Markdown also the
// characters of markup escaped.
std::string shown_text(const std::string& text, bool markdown) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // less than 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            // Four characters and the terminator fit. A newline becomes \x0a, which also keeps a
            // name on its own table row.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            // A bare | would end the table cell, and * or _ in a name could turn into emphasis.
            if (markdown && std::string_view("\\`*_[]<>|~").find(c) != std::string_view::npos) {
                out += '\\';
            }
            out += c;
        }
    }
    return out;
}

std::string markdown_text(const std::string& text) {
    return shown_text(text, true);
}
std::string plain_text(const std::string& text) {
    return shown_text(text, false);
}

// A table padded for a terminal or written as Markdown; a head that starts with '>' is a
// column of numbers, aligned to the right.
void write_table(std::ostream& out, std::vector<std::string> heads,
                 const std::vector<std::vector<std::string>>& rows, bool markdown) {
    std::vector<bool> numeric;
    // The marker comes off before a head is measured or printed: >Depth becomes Depth with numeric
    // set.
    for (std::string& h : heads) {
        numeric.push_back(!h.empty() && h[0] == '>');
        if (numeric.back()) {
            h.erase(0, 1);
        }
    }
    if (markdown) {
        out << "|";
        for (const std::string& h : heads) {
            out << " " << markdown_text(h) << " |";
        }
        out << "\n|";
        for (std::size_t c = 0; c < heads.size(); ++c) {
            out << (numeric[c] ? "---:|" : "---|");
        }
        out << "\n";
        for (const auto& row : rows) {
            out << "|";
            for (const std::string& cell : row) {
                out << " " << markdown_text(cell) << " |";
            }
            out << "\n";
        }
        return;
    }
    // Cells are measured as escaped, since that is what gets printed: a newline in a name takes
    // four columns as \x0a. A row must have a cell for each head, as it is indexed by column.
    std::vector<std::size_t> width(heads.size(), 0);
    for (std::size_t c = 0; c < heads.size(); ++c) {
        width[c] = heads[c].size();
        for (const auto& row : rows) {
            width[c] = std::max(width[c], plain_text(row[c]).size());
        }
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string cell = plain_text(cells[c]);
            const std::string pad(width[c] - cell.size(), ' ');
            const bool last = c + 1 == cells.size();
            // Numbers get their padding in front: 96 in a column of width 5 follows three spaces.
            // A last column of text is left unpadded, so that lines do not end in filler.
            text += numeric[c] ? pad + cell : cell + (last ? "" : pad);
            if (!last) {
                text += "  ";
            }
        }
        out << text << "\n";
    };
    line(heads);
    for (const auto& row : rows) {
        line(row);
    }
}

}  // namespace

// Keeps references, so the arguments must outlive the report. The summary holds indexes into the
// functions and facts, so the three must belong to the same analysis.
stack_report::stack_report(const stack_summary& summary,
                           const std::vector<function_symbol>& functions,
                           const std::vector<function_facts>& facts)
    : summary_(summary), functions_(functions), facts_(facts) {}

// Gives a line such as main 32 @0x80001010 > poll 24 @0x80002040 (tail) > copy 8. The note after
// an address says how that step hands on; a plain call gets none, and a step without a call site
// ends with its frame.
std::string stack_report::path_text(const std::vector<path_step>& path) const {
    std::string text;
    for (const path_step& step : path) {
        if (!text.empty()) {
            text += " > ";
        }
        text += functions_[step.function].name;
        if (step.recursion) {
            text += " (cycle)";
        }
        text += " " + std::to_string(step.frame);
        if (step.has_call_site) {
            text += " @" + hex_address(step.call_site);
            if (step.via == site_kind::tail_call) {
                text += " (tail)";
            } else if (step.via == site_kind::indirect_call ||
                       step.via == site_kind::indirect_jump) {
                text += " (indirect)";
            }
        }
    }
    return text;
}

void stack_report::write(std::ostream& out, bool markdown) const {
    const stack_summary& s = summary_;
    const auto text = [&](const std::string& t) {
        return markdown ? markdown_text(t) : plain_text(t);
    };
    const auto heading = [&](const std::string& title) {
        out << (markdown ? "\n### " + markdown_text(title) + "\n\n" : "\n" + title + "\n");
    };
    std::size_t sites = 0;
    for (const function_facts& f : facts_) {
        sites += f.sites.size();
    }
    const std::string counts =
        std::to_string(functions_.size()) + " functions, " + std::to_string(sites) + " call sites";
    if (markdown) {
        std::string base = s.image_path;
        // Markdown shows the file name alone: build/fw.elf becomes fw.elf. A path that ends in a
        // slash is kept whole, as nothing would be left of it.
        const std::size_t slash = base.find_last_of('/');
        if (slash != std::string::npos && slash + 1 < base.size()) {
            base = base.substr(slash + 1);
        }
        out << "## stackdepth: " << markdown_text(base)
            << "\n\n**Verdict: " << markdown_text(s.verdict) << "**\n";
    } else {
        out << "stackdepth: " << plain_text(s.image_path) << " (" << counts << ")\n"
            << "Verdict: " << s.verdict << "\n";
    }
    if (!s.checks.empty()) {
        if (markdown) {
            out << "\n";
        }
        for (const budget_check& c : s.checks) {
            out << (markdown ? "- " : "  ") << text(c.text) << "\n";
        }
    }
    if (!s.entry_note.empty()) {
        out << (markdown ? "\n" : "") << (markdown ? "- " : "  ") << text(s.entry_note) << "\n";
    }

    heading("Entry points (bytes)");
    std::vector<std::vector<std::string>> rows;
    for (const entry_figure& e : s.entries) {
        std::string path = path_text(e.path);
        // An unbounded entry keeps its path and adds the reason after it, while its depth and
        // share of the budget give way to a word and a dash.
        if (!e.bounded) {
            path += ": " + e.why;
        }
        rows.push_back({functions_[e.entry.function].name, s.entry_label(e),
                        e.bounded ? std::to_string(e.bytes) : "unbounded",
                        e.bounded ? s.percent(e.bytes) : "-", path});
    }
    write_table(out, {"Entry", "Kind", ">Depth", ">Budget", "Deepest path"}, rows, markdown);

    if (s.stacked) {
        heading("Interrupts stacked on the deepest task");
        std::string line;
        // index counts entries, not functions. A level above 0 marks an interrupt and is shown
        // with it.
        const auto part = [&](std::int32_t index) {
            const entry_figure& e = s.entries[index];
            return functions_[e.entry.function].name + " " +
                   (e.bounded ? std::to_string(e.bytes) : "unbounded") +
                   (e.entry.level > 0 ? " (level " + std::to_string(e.entry.level) + ")" : "");
        };
        // A negative stacked_task means no task; the first interrupt then starts the line without
        // a plus. A full line reads main 512 + timer 96 (level 1) = 608 bytes.
        if (s.stacked_task >= 0) {
            line = part(s.stacked_task);
        }
        for (const std::int32_t index : s.stacked_levels) {
            line += (line.empty() ? "" : " + ") + part(index);
        }
        line += " = " + (s.stacked_bounded ? std::to_string(s.stacked_bytes) + " bytes"
                                           : "unbounded: " + s.stacked_why);
        if (s.budget) {
            line +=
                " (" + (s.stacked_bounded ? s.percent(s.stacked_bytes) : "-") + " of the budget)";
        }
        out << (markdown ? "" : "  ") << text(line) << "\n";
    }

    if (!s.unknown_sites.empty()) {
        heading("Calls without known targets (annotate them with \"calls\")");
        rows.clear();
        // The pair holds a function's index and the position of the site in that function's sites.
        for (const auto& [f, site] : s.unknown_sites) {
            const call_site& c = facts_[f].sites[site];
            // What is neither kind of indirect transfer is shown as a jump to its target, the
            // field that a stray jump fills.
            const std::string kind = c.kind == site_kind::indirect_call ? "indirect call"
                                     : c.kind == site_kind::indirect_jump
                                         ? "indirect jump"
                                         : "jump to " + hex_address(c.target);
            rows.push_back({hex_address(c.address), functions_[f].name, kind});
        }
        write_table(out, {"Site", "Function", "What"}, rows, markdown);
    }

    if (!s.not_analysed.empty()) {
        heading("Functions not analysed");
        rows.clear();
        for (const std::int32_t f : s.not_analysed) {
            const function_facts& facts = facts_[f];
            // The text starts as that of an invalid instruction, the status problem_address
            // belongs to; the two tests below replace it for the others.
            std::string why = "invalid instruction at " + hex_address(facts.problem_address);
            if (facts.status == walk_status::other_isa) {
                why = functions_[f].mode == isa::micromips ? "microMIPS code" : "MIPS16 code";
            } else if (facts.status == walk_status::no_code) {
                why = "no code in the image";
            }
            rows.push_back({functions_[f].name, hex_address(functions_[f].address), why});
        }
        write_table(out, {"Function", "Address", "Why"}, rows, markdown);
    }

    if (!s.unreached.empty()) {
        heading("Unreached functions (never called, no entry point): " +
                std::to_string(s.unreached.size()));
        // A list and not a table, so the names are escaped here through text.
        for (const std::int32_t f : s.unreached) {
            out << (markdown ? "- " : "  ") << text(functions_[f].name) << "\n";
        }
    }
}

}  // namespace stackdepth
