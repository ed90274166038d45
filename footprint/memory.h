#pragma once

#include <cstdint>
#include <span>

#include "footprint/block.h"

namespace footprint {

// The blocks of a sorted series of elements, in order: a view of a part of an array of
// blocks, with the sum of their sizes.
template <class T>
class memory {
  public:
    memory() = default;
    explicit memory(std::span<const block<T>> blocks) : blocks_(blocks) {
        for (const block<T>& b : blocks_) {
            used_ += b.get_size();
        }
    }

    std::span<const block<T>> get_blocks() const { return blocks_; }

    // Every element of the blocks, in block order: the blocks are consecutive parts of one
    // array, so this is the walk over the blocks and their elements in one view.
    std::span<const T> get_elements() const {
        if (blocks_.empty()) {
            return {};
        }
        const std::span<const T> first = blocks_.front().get_memory_elements();
        const std::span<const T> last = blocks_.back().get_memory_elements();
        return {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())};
    }

    // The sum of the sizes of all blocks, modulo 2^32.
    std::uint32_t get_used_size() const { return used_; }

  private:
    std::span<const block<T>> blocks_;
    std::uint32_t used_ = 0;
};

}  // namespace footprint
