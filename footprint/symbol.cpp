#include "footprint/symbol.h"

#include <deque>
#include <mutex>

namespace footprint {

const std::string_view* symbol::hold_long_name(std::string_view name) {
    // Such names are rare enough that one list for the whole run will do; a deque keeps its
    // elements where they are.
    static std::mutex guard;
    static std::deque<std::string_view> held;
    const std::lock_guard<std::mutex> lock(guard);
    held.push_back(name);
    return &held.back();
}

}  // namespace footprint
