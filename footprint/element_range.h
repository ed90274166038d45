#pragma once

#include <cstdint>
#include <string>

#include "footprint/address_views.h"
#include "footprint/element_source.h"
#include "footprint/memory_area.h"

namespace footprint {

// The range part of a section or symbol of the analysis, held flat in arrays: the physical
// start, the size once it is known, and the source. The end is derived: start + size - 1
// (modulo 2^32) once a size is set, the start otherwise, as memory_area keeps it.
class element_range : public address_views<element_range> {
  public:
    element_range() = default;
    explicit element_range(std::uint32_t start) : start_(start & memory_area::physical_mask) {}

    void set_size(std::uint32_t size) {
        size_ = size;
        size_set_ = true;
    }
    void set_source(element_source source) { source_ = source; }

    std::uint32_t get_start_physical_address() const { return start_; }
    std::uint32_t get_end_physical_address() const {
        return size_set_ ? start_ + size_ - 1 : start_;
    }
    std::uint32_t get_size() const { return size_; }
    bool is_size_set() const { return size_set_; }
    // The last byte as a signed 64-bit value, as memory_area::get_extent_end.
    std::int64_t get_extent_end() const {
        return size_set_ ? static_cast<std::int64_t>(start_) + size_ - 1 : start_;
    }

    element_source source() const { return source_; }
    const std::string& get_source() const { return source_text(source_); }

  private:
    std::uint32_t start_ = 0;
    std::uint32_t size_ = 0;
    element_source source_ = element_source::none;
    bool size_set_ = false;
};

// The order of every list of the analysis, that of the model's ordered sets: by start, then
// the wider range first, then by name, then by source.
template <class T>
bool in_order(const T& a, const T& b) {
    if (a.get_start_physical_address() != b.get_start_physical_address()) {
        return a.get_start_physical_address() < b.get_start_physical_address();
    }
    if (a.get_extent_end() != b.get_extent_end()) {
        return a.get_extent_end() > b.get_extent_end();
    }
    const int by_name = a.get_name().compare(b.get_name());
    if (by_name != 0) {
        return by_name < 0;
    }
    return a.source() < b.source();
}

// Equal under that order: an ordered set would hold only the first of them.
template <class T>
bool same_place(const T& a, const T& b) {
    return !in_order(a, b) && !in_order(b, a);
}

}  // namespace footprint
