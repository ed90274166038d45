#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "reference/memory_area.h"

namespace footprint::reference {

// The reference of the tests: a block built by insertion into ordered sets, in its first,
// plain form. A maximal run of elements (sections or symbols) whose ranges overlap or touch.
// Its range runs from the lowest start to the highest extent end of its elements.
template <class T>
class block : public memory_area {
  public:
    using element_set = std::set<T, memory_area::classcomp>;

    block() : memory_area("block", 0) {}

    element_set& get_memory_elements() { return elements_; }
    const element_set& get_memory_elements() const { return elements_; }

    // True when the start or the end of `area` lies within this block (bounds included).
    bool intersect(const memory_area& area) const {
        const std::int64_t first = get_start_physical_address();
        const std::int64_t last = get_extent_end();
        const std::int64_t s = area.get_start_physical_address();
        const std::int64_t e = area.get_extent_end();
        return (s >= first && s <= last) || (e >= first && e <= last);
    }

    // True when `area` ends just before this block or begins just after it.
    bool is_next_to(const memory_area& area) const {
        return static_cast<std::int64_t>(get_start_physical_address()) ==
                   area.get_extent_end() + 1 ||
               get_extent_end() + 1 == static_cast<std::int64_t>(area.get_start_physical_address());
    }

    // The test shared by try_to_insert and try_to_fuse.
    bool accepts(const memory_area& area) const {
        return elements_.empty() || intersect(area) || is_next_to(area);
    }

    bool try_to_insert(const T& element) {
        if (!accepts(element)) {
            return false;
        }
        insert(element);
        return true;
    }

    bool try_to_insert(T&& element) {
        if (!accepts(element)) {
            return false;
        }
        insert(std::move(element));
        return true;
    }

    // Takes copies of the other block's elements when it overlaps or touches this one;
    // `other` is left as it is.
    bool try_to_fuse(const block& other) {
        if (!accepts(other)) {
            return false;
        }
        for (const T& element : other.elements_) {
            insert(element);
        }
        return true;
    }

    // The same result as the copying form, but the other block's elements are moved over
    // (the smaller set into the larger); `other` is left without elements. On equal
    // elements this block's own copy is kept, as the copying form does.
    bool try_to_fuse(block&& other) {
        if (!accepts(other)) {
            return false;
        }
        if (other.elements_.empty()) {
            return true;
        }
        widen(other);
        if (elements_.size() >= other.elements_.size()) {
            elements_.merge(other.elements_);
            other.elements_.clear();
            return true;
        }
        elements_.swap(other.elements_);
        while (!other.elements_.empty()) {
            auto node = other.elements_.extract(other.elements_.begin());
            auto result = elements_.insert(std::move(node));
            if (!result.inserted) {
                auto next = elements_.erase(result.position);
                elements_.insert(next, std::move(result.node));
            }
        }
        return true;
    }

    // Adds the element unconditionally and widens the block to cover it. An element equal
    // to one already held leaves the element set unchanged.
    void insert(const T& element) {
        widen(element);
        elements_.insert(elements_.end(), element);
    }

    // Elements mostly arrive in order, so the end is tried first as the place.
    void insert(T&& element) {
        widen(element);
        elements_.insert(elements_.end(), std::move(element));
    }

    // The same for an element held in a node taken from another set of this type: the node
    // is linked in as it is. An element equal to one already held stays in `node`.
    void insert(typename element_set::node_type&& node) {
        widen(node.value());
        elements_.insert(elements_.end(), std::move(node));
    }

  private:
    void widen(const memory_area& area) {
        if (elements_.empty()) {
            assign_extent(area.get_start_physical_address(), area.get_extent_end());
            return;
        }
        assign_extent(std::min(get_start_physical_address(), area.get_start_physical_address()),
                      std::max(get_extent_end(), area.get_extent_end()));
    }

    element_set elements_;
};

}  // namespace footprint::reference
