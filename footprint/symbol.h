#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "footprint/element_range.h"
#include "footprint/name_store.h"

namespace footprint {

// A placed variable, constant or function, from the output mapping or the .elf symbol
// table. Its name lives in a name_store: millions of symbols are held side by side, so the
// record is 24 bytes, the name's length in 32 bits. A name of 4 GiB or more (a line of the
// output mapping can be that long) is reached through a view held apart.
class symbol : public element_range {
  public:
    symbol() = default;
    symbol(std::string_view name, std::uint32_t start, element_source source, bool pointer = false)
        : element_range(start), pointer_(pointer) {
        set_source(source);
        if (name.size() < long_name) {
            name_size_ = static_cast<std::uint32_t>(name.size());
            name_data_ = name.data();
        } else {
            name_size_ = long_name;
            name_data_ = reinterpret_cast<const char*>(hold_long_name(name));
        }
    }

    std::string_view get_name() const {
        if (name_size_ != long_name) [[likely]] {
            return {name_data_, name_size_};
        }
        return *reinterpret_cast<const std::string_view*>(name_data_);
    }
    // True when the output mapping reports that the element is reached through a pointer.
    bool is_pointer() const { return pointer_; }
    bool is_empty_area() const { return false; }

  private:
    // The length that marks a name reached through a held view.
    static constexpr std::uint32_t long_name = UINT32_MAX;
    // A view of `name` that lives as long as the program.
    static const std::string_view* hold_long_name(std::string_view name);

    bool pointer_ = false;  // in the tail of element_range
    std::uint32_t name_size_ = 0;
    const char* name_data_ = nullptr;
};

static_assert(sizeof(void*) != 8 || sizeof(symbol) == 24,
              "millions of symbols are held: the record stays at 24 bytes");

// Symbols with the store of their names.
struct symbol_list {
    std::vector<symbol> symbols;
    name_store names;
};

}  // namespace footprint
