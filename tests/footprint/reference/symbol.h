#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "reference/memory_area.h"

namespace footprint::reference {

// The reference of the tests: a placed variable, constant or function as a memory_area held
// by value in ordered sets, in its first, plain form.
class symbol : public memory_area {
  public:
    symbol();
    symbol(const std::string& name, const std::uint32_t& start);
    symbol(const std::string& name, const std::uint32_t& start, bool pointer);

    // True when the output mapping reports that the element is reached through a pointer.
    bool is_pointer() const { return pointer_; }

  private:
    bool pointer_ = false;
};

using symbol_set = std::set<symbol, memory_area::classcomp>;

}  // namespace footprint::reference
