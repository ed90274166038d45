#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace footprint_diff {

// A table written either for a terminal (columns padded, numbers to the right) or as a
// Markdown table for a pull request comment.
class text_table {
  public:
    // A head that starts with '>' is a numeric column (the '>' is not shown).
    explicit text_table(std::vector<std::string> heads);

    void add_row(std::vector<std::string> cells);
    bool empty() const { return rows_.empty(); }
    // Leaves out the column when two rows or more all hold the same text in it, and gives
    // that text (a column the same on every row tells nothing row by row); else nothing.
    std::optional<std::string> drop_if_uniform(const std::string& head);
    // Leaves out the column when every row holds `text` in it.
    void drop_if_all(const std::string& head, const std::string& text);

    void write_text(std::ostream& out) const;
    void write_markdown(std::ostream& out) const;

    // Text for a Markdown cell or line: "|", "\\" and the characters of markup escaped,
    // control characters written as \xNN.
    static std::string markdown_text(const std::string& text);

  private:
    std::vector<std::string> heads_;
    std::vector<bool> numeric_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace footprint_diff
