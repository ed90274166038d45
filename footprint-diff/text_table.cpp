/*
 * Gathers rows of text under heads and prints them padded for a terminal or as Markdown. The
 * heads, the numeric flags and the cells of a row are parallel lists: add_row() fits a row to the
 * heads, and the two drop functions erase a column from all three, so an index means the same
 * column throughout. Columns are best dropped once the rows are in, because a later row would have
 * to come without them. Cells are kept as given; padding and escaping happen while writing.
 */
#include "footprint-diff/text_table.h"

#include <algorithm>

namespace footprint_diff {

// Markdown cells: "|" and "\" escaped, characters that would break the row or show as
// markup written as they are meant.
std::string text_table::markdown_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // character; unsigned, the bytes of UTF-8 text go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '|' || c == '\\' || c == '`' || c == '*' || c == '_' || c == '<' || c == '[') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            // A newline is 0x0a: its high half gives "0", its low half 10 gives "a", so it is
            // written \x0a and cannot end the row.
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

text_table::text_table(std::vector<std::string> heads) {
    for (std::string& h : heads) {
        const bool numeric = !h.empty() && h[0] == '>';
        numeric_.push_back(numeric);
        heads_.push_back(numeric ? h.substr(1) : h);
    }
}

std::optional<std::string> text_table::drop_if_uniform(const std::string& head) {
    const auto at = std::find(heads_.begin(), heads_.end(), head);
    // On a single row every column is the same: nothing to leave out.
    if (at == heads_.end() || rows_.size() < 2) {
        return std::nullopt;
    }
    const auto column = static_cast<std::size_t>(at - heads_.begin());
    const std::string& first = rows_.front()[column];
    for (const auto& row : rows_) {
        if (row[column] != first) {
            return std::nullopt;
        }
    }
    // Copied before the erasing below, which destroys the cell that `first` refers to.
    std::string value = first;
    heads_.erase(heads_.begin() + static_cast<std::ptrdiff_t>(column));
    numeric_.erase(numeric_.begin() + static_cast<std::ptrdiff_t>(column));
    for (auto& row : rows_) {
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
    }
    return value;
}

void text_table::drop_if_all(const std::string& head, const std::string& text) {
    const auto at = std::find(heads_.begin(), heads_.end(), head);
    if (at == heads_.end()) {
        return;
    }
    const auto column = static_cast<std::size_t>(at - heads_.begin());
    // all_of holds for no rows as well, so the column then goes too; a single row is enough here,
    // unlike in drop_if_uniform().
    if (std::all_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r[column] == text; })) {
        heads_.erase(heads_.begin() + static_cast<std::ptrdiff_t>(column));
        numeric_.erase(numeric_.begin() + static_cast<std::ptrdiff_t>(column));
        for (auto& row : rows_) {
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
        }
    }
}

void text_table::add_row(std::vector<std::string> cells) {
    // Missing cells become empty and surplus ones are cut off, which lets the other functions
    // index a row by column without a test.
    cells.resize(heads_.size());
    rows_.push_back(std::move(cells));
}

void text_table::write_text(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const std::string& h : heads_) {
        widths.push_back(h.size());
    }
    for (const auto& row : rows_) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text = " ";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cannot go below zero: widths[i] is the largest size in the column, its head
            // included.
            const std::string pad(widths[i] - cells[i].size(), ' ');
            text += ' ';
            // Numbers are padded in front and texts behind, so "42" in a numeric column of width 5
            // becomes "   42". A text in the last column needs no padding.
            text += numeric_[i] ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : "");
            if (i + 1 < cells.size()) {
                text += ' ';
            }
        }
        // Empty cells at the end leave blanks, which are cut. On a line of blanks alone
        // find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    };
    line(heads_);
    for (const auto& row : rows_) {
        line(row);
    }
}

void text_table::write_markdown(std::ostream& out) const {
    out << '|';
    for (const std::string& h : heads_) {
        out << ' ' << markdown_text(h) << " |";
    }
    out << "\n|";
    for (const bool numeric : numeric_) {
        out << (numeric ? " ---: |" : " --- |");
    }
    out << '\n';
    for (const auto& row : rows_) {
        out << '|';
        for (const std::string& cell : row) {
            out << ' ' << markdown_text(cell) << " |";
        }
        out << '\n';
    }
}

}  // namespace footprint_diff
