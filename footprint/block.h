#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "footprint/address_views.h"
#include "footprint/memory_area.h"

namespace footprint {

// A maximal run of elements (sections or symbols, in order) whose ranges overlap or touch:
// a view of a part of a sorted array. Its range runs from the lowest start to the highest
// extent end of its elements; its size is set.
template <class T>
class block : public address_views<block<T>> {
  public:
    block(std::span<const T> elements, std::uint32_t start, std::int64_t extent_end)
        : elements_(elements), start_(start), extent_end_(extent_end) {}

    std::span<const T> get_memory_elements() const { return elements_; }

    std::uint32_t get_start_physical_address() const { return start_; }
    std::uint32_t get_end_physical_address() const {
        return static_cast<std::uint32_t>(extent_end_);
    }
    // end - start + 1 modulo 2^32.
    std::uint32_t get_size() const {
        return static_cast<std::uint32_t>(extent_end_ - static_cast<std::int64_t>(start_) + 1);
    }
    bool is_size_set() const { return true; }
    std::int64_t get_extent_end() const { return extent_end_; }

  private:
    std::span<const T> elements_;
    std::uint32_t start_;
    std::int64_t extent_end_;
};

// Appends the blocks of `sorted` (elements in order) to `out`. In that order an element
// either reaches the last block (it begins at most one byte after the block's end) or
// begins a block of its own; no element can reach an earlier one.
template <class T>
void append_blocks(std::span<const T> sorted, std::vector<block<T>>& out) {
    std::size_t first = 0;
    std::int64_t end = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::int64_t start = sorted[i].get_start_physical_address();
        if (i == first) {
            end = sorted[i].get_extent_end();
            continue;
        }
        if (start > end + 1) {
            out.emplace_back(sorted.subspan(first, i - first),
                             sorted[first].get_start_physical_address(), end);
            first = i;
            end = sorted[i].get_extent_end();
            continue;
        }
        end = std::max(end, sorted[i].get_extent_end());
    }
    if (first < sorted.size()) {
        out.emplace_back(sorted.subspan(first), sorted[first].get_start_physical_address(), end);
    }
}

}  // namespace footprint
