#pragma once

#include <cstdint>
#include <string_view>

#include "common/regex.h"

namespace bytetally {

// Adds up the estimated byte size of MIPS32 assembly lines, one line at a time, by the
// first of a fixed list of line rules that fits.
class asm_size_counter {
  public:
    asm_size_counter();

    void add_line(std::string_view line);
    std::uint32_t total() const { return total_; }

  private:
    tools::regex label_;
    tools::regex word_;
    tools::regex half_;
    tools::regex byte_;
    tools::regex balign_;
    tools::regex instruction_;
    tools::regex ascii_conversion_;
    tools::regex ascii_;
    tools::regex_match match_;
    std::uint32_t total_ = 0;
};

}  // namespace bytetally
