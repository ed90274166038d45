#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "footprint/element_range.h"
#include "footprint/name_store.h"

namespace footprint {

// A placed variable, constant or function, from the output mapping or the .elf symbol
// table. Its name lives in a name_store: millions of symbols are held side by side.
class symbol : public element_range {
  public:
    symbol() = default;
    symbol(std::string_view name, std::uint32_t start, element_source source, bool pointer = false)
        : element_range(start), pointer_(pointer), name_(name) {
        set_source(source);
    }

    std::string_view get_name() const { return name_; }
    // True when the output mapping reports that the element is reached through a pointer.
    bool is_pointer() const { return pointer_; }
    bool is_empty_area() const { return false; }

  private:
    bool pointer_ = false;
    std::string_view name_;
};

// Symbols with the store of their names.
struct symbol_list {
    std::vector<symbol> symbols;
    name_store names;
};

}  // namespace footprint
