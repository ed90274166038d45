/*
 * Compares the stack figures of two images and prints the outcome. The constructor does the work
 * once: it pairs the entry points by function name into rows and, when a budget was given, settles
 * whether it holds and the sentence that says so; write() then formats what is stored. Both sets
 * of figures are held by reference and the rows point at their entries, so the figures must
 * outlive the comparison and their entry lists must not change meanwhile. A budget comes from
 * stack_growth_budget::parse, and its stored text is what marks that there is one.
 */
#include "footprint-diff/stack_comparison.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "footprint-diff/text_table.h"

namespace footprint_diff {

namespace {

// An empty text is refused, so what passes can go to std::stoull without an exception for missing
// digits. Signs and blanks, which stoull would accept in front, are refused too.
bool digits_only(const std::string& text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    });
}

// to_string brings the minus itself, so a plus is all that is added: 5 gives "+5", -5 gives "-5"
// and 0 stays "0".
std::string signed_text(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

// A null entry is a side that lacks the entry point; it shows as "-", unlike one that is there
// without a bound.
std::string depth_text(const stack_figures::entry* e) {
    return e == nullptr ? "-" : e->bounded ? std::to_string(e->depth) : "unbounded";
}

// A path that ends in a slash comes back whole rather than as an empty name: "a/b.json" gives
// "b.json", "a/" stays "a/".
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace

// The text is stored before anything is checked, so the returned message, not `out`, tells whether
// the word was valid. The fields of the other kind of limit are left as they were: `out` should
// come in fresh.
std::string stack_growth_budget::parse(const std::string& word, stack_growth_budget& out) {
    out.text = word;
    std::string limit = word;
    if (!limit.empty() && limit.back() == '%') {
        limit.pop_back();
        const auto point = limit.find('.');
        const std::string whole = limit.substr(0, point);
        std::string fraction = point == std::string::npos ? "" : limit.substr(point + 1);
        // Six digits before the point keep the hundredths at 99999999 or less. The fraction is
        // checked only when there is a point, so "10%" passes while "10.%" and ".5%" do not.
        if (!digits_only(whole, false) || whole.size() > 6 ||
            (point != std::string::npos &&
             (!digits_only(fraction, false) || fraction.size() > 2))) {
            return "\"" + word + "\" is not a percentage such as 10% or 12.5%";
        }
        // Padded to two digits the fraction counts hundredths: "12.5" gives 12 and "50", so 12 *
        // 100 + 50 = 1250.
        fraction.resize(2, '0');
        out.percent = true;
        out.hundredths = std::stoull(whole) * 100 + std::stoull(fraction);
        return "";
    }
    // A bare "0x" is too short to count as hexadecimal and then fails as decimal because of its x.
    const bool hex = limit.size() > 2 && limit[0] == '0' && (limit[1] == 'x' || limit[1] == 'X');
    const std::string digits = hex ? limit.substr(2) : limit;
    // The number of digits is tested before the conversion: eight hexadecimal or ten decimal
    // digits fit in 64 bits, so stoull cannot overflow. The last test then turns away decimal
    // values such as 4294967296.
    if (!digits_only(digits, hex) || digits.size() > (hex ? 8u : 10u) ||
        std::stoull(digits, nullptr, hex ? 16 : 10) > 0xffffffffu) {
        return "\"" + word + "\" is not a byte count (at most 4294967295) or a percentage";
    }
    out.bytes = std::stoull(digits, nullptr, hex ? 16 : 10);
    return "";
}

// Depths are compared only where both sides are bounded, so an entry point unbounded on both sides
// counts as unchanged.
bool stack_comparison::row::changed() const {
    if (old_entry == nullptr || new_entry == nullptr) {
        return true;
    }
    return old_entry->bounded != new_entry->bounded ||
           (old_entry->bounded && old_entry->depth != new_entry->depth);
}

stack_comparison::stack_comparison(const stack_figures& old_figures,
                                   const stack_figures& new_figures,
                                   const stack_growth_budget& growth, bool all)
    : old_(old_figures), new_(new_figures), all_(all) {
    // Entry points by name: those of NEW in its order, then those only OLD has.
    std::unordered_map<std::string, const stack_figures::entry*> old_by_name;
    // emplace keeps the first entry of a name that OLD lists twice.
    for (const stack_figures::entry& e : old_.entries) {
        old_by_name.emplace(e.function, &e);
    }
    std::unordered_map<std::string, bool> in_new;
    for (const stack_figures::entry& e : new_.entries) {
        const auto it = old_by_name.find(e.function);
        rows_.push_back({e.function, it == old_by_name.end() ? nullptr : it->second, &e});
        in_new.emplace(e.function, true);
    }
    // Goes through OLD's list and not the map, whose order is unspecified, so that removed entry
    // points keep the order of OLD.
    for (const stack_figures::entry& e : old_.entries) {
        if (in_new.count(e.function) == 0) {
            rows_.push_back({e.function, &e, nullptr});
        }
    }

    if (growth.text.empty()) {
        return;
    }
    budget_given_ = true;
    const std::string deepest =
        "(deepest " + (old_.deepest_bounded ? std::to_string(old_.deepest) : "unbounded") + " -> " +
        (new_.deepest_bounded ? std::to_string(new_.deepest) : "unbounded") + " bytes)";
    std::uint64_t limit = growth.bytes;
    std::string limit_text = std::to_string(growth.bytes) + " bytes";
    if (growth.percent) {
        // Multiplied before dividing, so that the rounding down happens once: 1000 bytes at 12.5%
        // give 1000 * 1250 / 10000 = 125. An unbounded OLD has no figure to take a share of.
        limit = old_.deepest_bounded ? old_.deepest * growth.hundredths / 10000 : 0;
        limit_text = growth.text + " of OLD's deepest, " + std::to_string(limit) + " bytes";
    }
    // Tested before OLD is looked at: an unbounded NEW fails whatever the limit, even when OLD was
    // unbounded too.
    if (!new_.deepest_bounded) {
        passed_ = false;
        budget_line_ = "BUDGET EXCEEDED: the stack of NEW is unbounded (" + new_.deepest_name + ")";
        return;
    }
    // From unbounded to bounded is no growth, so passed_ keeps its initial true.
    if (!old_.deepest_bounded) {
        budget_line_ =
            "within budget: stack growth from unbounded " + deepest + ", at most " + limit_text;
        return;
    }
    // Made signed before the subtraction, since a shrinking stack would wrap around in unsigned
    // arithmetic: 800 after 1000 must give -200.
    const std::int64_t change =
        static_cast<std::int64_t>(new_.deepest) - static_cast<std::int64_t>(old_.deepest);
    // Growth equal to the limit still passes, and a smaller stack passes even a limit of 0.
    passed_ = change <= static_cast<std::int64_t>(limit);
    budget_line_ = std::string(passed_ ? "within budget: " : "BUDGET EXCEEDED: ") +
                   "stack growth " + signed_text(change) + " bytes " + deepest + ", at most " +
                   limit_text;
}

void stack_comparison::write(std::ostream& out, bool markdown) const {
    // For titles and lines written directly. Cells go into the tables as they are, because
    // write_markdown() escapes them and a second pass would show the backslashes.
    const auto text = [&](const std::string& t) {
        return markdown ? text_table::markdown_text(t) : t;
    };
    std::size_t changed = 0;
    for (const row& r : rows_) {
        changed += r.changed() ? 1 : 0;
    }
    std::string verdict;
    if (budget_given_) {
        verdict = passed_ ? "within every budget; " : "1 of 1 budget exceeded; ";
    }
    // The deepest figure is tested beside the rows because it can come from stacked interrupts,
    // which are no entry point, and so can move while the rows stay the same.
    if (changed == 0 && old_.deepest_bounded == new_.deepest_bounded &&
        old_.deepest == new_.deepest) {
        verdict += "no change";
    } else if (old_.deepest_bounded && new_.deepest_bounded) {
        verdict += "stack " +
                   signed_text(static_cast<std::int64_t>(new_.deepest) -
                               static_cast<std::int64_t>(old_.deepest)) +
                   " bytes";
    } else {
        verdict += !new_.deepest_bounded ? (old_.deepest_bounded ? "stack unbounded in NEW"
                                                                 : "stack unbounded in both")
                                         : "stack bounded in NEW, unbounded in OLD";
    }
    if (markdown) {
        out << "## footprint-diff: " << text(base_name(old_.path)) << " -> "
            << text(base_name(new_.path)) << " (stack)\n\n**Verdict: " << text(verdict) << "**\n";
    } else {
        out << "footprint-diff: " << old_.path << " -> " << new_.path
            << " (stack figures of stackdepth)\nVerdict: " << verdict << "\n";
    }
    if (budget_given_) {
        out << (markdown ? "\n- " : "  ") << text(budget_line_) << "\n";
    }

    const auto figure = [](bool bounded, std::uint64_t bytes, const std::string& name) {
        return (bounded ? std::to_string(bytes) + " bytes" : std::string("unbounded")) + " (" +
               name + ")";
    };
    out << (markdown ? "\n### Deepest (bytes)\n\n" : "\nDeepest (bytes)\n");
    text_table deepest({"", "Stack"});
    deepest.add_row({"Old", figure(old_.deepest_bounded, old_.deepest, old_.deepest_name)});
    deepest.add_row({"New", figure(new_.deepest_bounded, new_.deepest, new_.deepest_name)});
    if (markdown) {
        deepest.write_markdown(out);
    } else {
        deepest.write_text(out);
    }

    const std::string heading = "Entry points (bytes): " + std::to_string(changed) + " changed, " +
                                std::to_string(rows_.size() - changed) + " unchanged";
    out << (markdown ? "\n### " + text(heading) + "\n\n" : "\n" + heading + "\n");
    text_table entries({"Entry", ">Old", ">New", ">Change", ">Per cent", "Note"});
    for (const row& r : rows_) {
        if (!r.changed() && !all_) {
            continue;
        }
        // The dash stays for a row without two bounded depths, including one unbounded on both
        // sides, which appears only with --all and gets no note.
        std::string change = "-";
        std::string per_cent;
        std::string note;
        if (r.old_entry == nullptr) {
            note = "added";
        } else if (r.new_entry == nullptr) {
            note = "removed";
        } else if (r.old_entry->bounded && r.new_entry->bounded) {
            const std::int64_t d = static_cast<std::int64_t>(r.new_entry->depth) -
                                   static_cast<std::int64_t>(r.old_entry->depth);
            change = signed_text(d);
            // An old depth of 0 has no share, so that cell stays empty while the change is shown.
            // From 200 to 250 bytes gives "+50" and "+25.00%".
            if (r.old_entry->depth > 0) {
                char buffer[48];
                std::snprintf(
                    buffer, sizeof buffer, "%+.2f%%",
                    static_cast<double>(d) * 100.0 / static_cast<double>(r.old_entry->depth));
                per_cent = buffer;
            }
        } else if (r.old_entry->bounded != r.new_entry->bounded) {
            note = r.new_entry->bounded ? "now bounded" : "now unbounded";
        }
        entries.add_row(
            {r.name, depth_text(r.old_entry), depth_text(r.new_entry), change, per_cent, note});
    }
    if (!entries.empty()) {
        if (markdown) {
            entries.write_markdown(out);
        } else {
            entries.write_text(out);
        }
    }
}

}  // namespace footprint_diff
