#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "footprint/name_store.h"

namespace footprint {

// A symbol of the readelf listing as it waits to join the analysis: its physical start in
// the high half of the key, its size inverted in the low half, and its name (held by a
// name_store). All of them have a size and the same source, so the order of (key, name) is
// the set order.
struct listed_symbol {
    std::uint64_t key;
    std::string_view name;

    // `start` physical.
    static std::uint64_t key_of(std::uint32_t start, std::uint32_t size) {
        return std::uint64_t{start} << 32 | static_cast<std::uint32_t>(~size);
    }
    std::uint32_t start() const { return static_cast<std::uint32_t>(key >> 32); }
    std::uint32_t size() const { return ~static_cast<std::uint32_t>(key); }

    bool operator<(const listed_symbol& other) const {
        if (key != other.key) {
            return key < other.key;
        }
        return name < other.name;
    }
};

// Kept symbols of a listing, or of a part of it, with the store of their names.
struct listed_symbols {
    std::vector<listed_symbol> kept;
    name_store names;
};

}  // namespace footprint
