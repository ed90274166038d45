#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "footprint/element_range.h"
#include "footprint/memory.h"
#include "footprint/section_name.h"
#include "footprint/symbol.h"

namespace footprint {

// A section of the linked image, with the blocks of the symbols that lie inside it, and the
// reading of its name by the section naming convention.
class section : public element_range {
  public:
    section() = default;
    section(const std::string& name, std::uint32_t start)
        : element_range(start), name_(name), reading_(name_) {}

    const std::string& get_name() const { return name_; }

    void set_is_empty_area(bool flag) { empty_area_ = flag; }
    bool is_empty_area() const { return empty_area_; }

    // The blocks of the section's symbols; set by the analysis that placed them.
    const memory<symbol>& get_symbols_memory() const { return symbols_; }
    void set_symbols_memory(memory<symbol> symbols) { symbols_ = symbols; }

    // The summed extent of the section's symbol blocks.
    std::uint32_t get_used_size() const { return symbols_.get_used_size(); }

    // "variable", "constant" or "function" for a name of the convention, else empty.
    std::string get_data_type() const { return reading_.data_type(); }
    // True for a name of the convention that is not "NR".
    bool is_translated_section() const { return reading_.is_translated(); }
    // The reading of the name, "Empty area" for a free-space section outside the
    // convention, else empty.
    std::string get_description() const { return reading_.description(empty_area_); }
    bool follows_convention() const { return reading_.follows_convention(); }

  private:
    std::string name_;
    section_name reading_;
    bool empty_area_ = false;
    memory<symbol> symbols_;
};

// Puts recorded sections in order, each once: of sections equal under the order (same start,
// end, name and source) the first recorded is kept, as an ordered set filled in the same
// order keeps it.
void sort_sections(std::vector<section>& sections);

}  // namespace footprint
