#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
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

// Leaves the elements that a resize adds unwritten, for a list of millions whose every place
// is written next: its pages are then taken as they are filled, not all at once. For
// elements that the allocation itself brings to life (trivially copyable, trivially
// destroyed).
template <class T>
struct unwritten_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = unwritten_allocator<U>;
    };
    unwritten_allocator() = default;
    template <class U>
    unwritten_allocator(const unwritten_allocator<U>&) noexcept {}
    template <class U>
    void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// The symbols of the listing, sorted once they are all read.
using listed_list = std::vector<listed_symbol, unwritten_allocator<listed_symbol>>;

// Kept symbols of a listing, or of a part of it, with the store of their names.
struct listed_symbols {
    listed_list kept;
    name_store names;
};

}  // namespace footprint
