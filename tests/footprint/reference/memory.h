#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "reference/block.h"
#include "reference/memory_area.h"

namespace footprint::reference {

// The reference of the tests: the blocks built from a series of insertions, ordered like
// every other set.
//
// Each insertion looks for the first block, in set order, that the element overlaps or
// touches, and then fuses that block with every block it reaches. While the blocks are
// pairwise apart (neither overlapping nor touching, the usual state when elements arrive by
// ascending start) starts and ends rise together along the set, so both searches are
// ordered look-ups; blocks are updated in place by node extraction. Elements offered out of
// order can leave a block enclosing another; the memory then walks its blocks one by one
// until they are apart again. Both ways give the same blocks.
template <class T>
class memory {
  public:
    using block_set = std::set<block<T>, memory_area::classcomp>;

    memory() = default;

    // Read only: the memory keeps its own bookkeeping over the set.
    const block_set& get_blocks() const { return blocks_; }

    void insert(const T& element) {
        insert_element(element);
        debug_check();
    }
    void insert(T&& element) {
        insert_element(std::move(element));
        debug_check();
    }
    // The element in a node of a set of T, linked in without a copy.
    void insert(typename block<T>::element_set::node_type&& node) {
        insert_element(std::move(node));
        debug_check();
    }

    // Fuses `b` (not in the set) with every block it overlaps or touches, taking their
    // elements, then puts a copy of the widened `b` into the set.
    void fuse(block<T>& b) {
        absorb_reachable(b);
        auto result = blocks_.insert(b);
        if (result.second) {
            after_insert(result.first);
        }
        debug_check();
    }

    // The sum of the sizes of all blocks, modulo 2^32.
    std::uint32_t get_used_size() const { return used_; }

    // True when the counts kept along the changes agree with the blocks: the number of
    // neighbours that overlap or touch (which chooses between the ordered searches and the
    // walk) and the used size. The tests call it; debug builds check it after every change
    // while the memory is small enough for the walk to be cheap.
    bool bookkeeping_holds() const {
        std::size_t pairs = 0;
        std::uint32_t used = 0;
        const block<T>* before = nullptr;
        for (const block<T>& b : blocks_) {
            used += b.get_size();
            if (before != nullptr && touching(*before, b)) {
                ++pairs;
            }
            before = &b;
        }
        return pairs == touching_pairs_ && used == used_;
    }

  private:
    void debug_check() const {
#ifndef NDEBUG
        if (blocks_.size() <= 1024) {
            assert(bookkeeping_holds());
        }
#endif
    }

    using iterator = typename block_set::iterator;
    using node_type = typename block_set::node_type;
    using start_key = memory_area::classcomp::start_key;

    static const memory_area& area_of(const T& element) {
        return element;
    }
    static const memory_area& area_of(const typename block<T>::element_set::node_type& node) {
        return node.value();
    }

    template <class U>
    void insert_element(U&& element) {
        const auto found = first_acceptor(area_of(element));
        if (found == blocks_.end()) {
            block<T> fresh;
            fresh.insert(std::forward<U>(element));
            auto result = blocks_.insert(std::move(fresh));
            if (result.second) {
                after_insert(result.first);
            }
            return;
        }
        const auto next = next_of(found);
        node_type node = take(found);
        node.value().insert(std::forward<U>(element));
        if (absorb_reachable(node.value()) == 0) {
            // Nothing fused: when the block kept its start, its old place is still right.
            const auto it = blocks_.insert(next, std::move(node));
            if (node.empty()) {
                after_insert(it);
            }
            return;
        }
        auto result = blocks_.insert(std::move(node));
        if (result.inserted) {
            after_insert(result.position);
        }
    }

    // The first block, in set order, that `area` intersects or is next to.
    iterator first_acceptor(const memory_area& area) {
        if (!apart()) {
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                if (it->intersect(area) || it->is_next_to(area)) {
                    return it;
                }
            }
            return blocks_.end();
        }
        const std::int64_t s = area.get_start_physical_address();
        const std::int64_t e = area.get_extent_end();
        // Reached by the start: a block with start <= s that ends at s - 1 or later.
        auto it = first_ending_at_or_after(s - 1);
        if (it != blocks_.end() && it->get_start_physical_address() <= s) {
            return it;
        }
        // Reached by the end: a block with start <= e + 1 that ends at e or later.
        it = first_ending_at_or_after(e);
        if (it != blocks_.end() && it->get_start_physical_address() <= e + 1) {
            return it;
        }
        return blocks_.end();
    }

    // The first block, in set order, that `b` would fuse with.
    iterator first_fusable(const block<T>& b) {
        if (b.get_memory_elements().empty() || !apart()) {
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                if (b.accepts(*it)) {
                    return it;
                }
            }
            return blocks_.end();
        }
        const std::int64_t s = b.get_start_physical_address();
        const std::int64_t e = b.get_extent_end();
        // Blocks whose start lies in [s, e + 1].
        auto by_start =
            blocks_.empty() || s > static_cast<std::int64_t>(
                                       std::prev(blocks_.end())->get_start_physical_address())
                ? blocks_.end()
                : blocks_.lower_bound(start_key{s});
        if (by_start != blocks_.end() && by_start->get_start_physical_address() > e + 1) {
            by_start = blocks_.end();
        }
        // Blocks whose end lies in [s - 1, e].
        auto by_end = first_ending_at_or_after(s - 1);
        if (by_end != blocks_.end() && by_end->get_extent_end() > e) {
            by_end = blocks_.end();
        }
        if (by_start == blocks_.end()) {
            return by_end;
        }
        if (by_end == blocks_.end()) {
            return by_start;
        }
        return by_end->get_start_physical_address() < by_start->get_start_physical_address()
                   ? by_end
                   : by_start;
    }

    // With the blocks apart: the first block whose extent end is `v` or more.
    iterator first_ending_at_or_after(std::int64_t v) {
        if (blocks_.empty()) {
            return blocks_.end();
        }
        // Elements that arrive by ascending start meet the last block: no descent needed.
        auto after =
            v >= static_cast<std::int64_t>(std::prev(blocks_.end())->get_start_physical_address())
                ? blocks_.end()
                : blocks_.upper_bound(start_key{v});
        if (after != blocks_.begin()) {
            auto last_started = std::prev(after);
            if (last_started->get_extent_end() >= v) {
                return last_started;
            }
        }
        return after;
    }

    // Fuses `b` with every block it reaches; returns how many it took.
    std::size_t absorb_reachable(block<T>& b) {
        std::size_t taken = 0;
        for (auto it = first_fusable(b); it != blocks_.end(); it = first_fusable(b)) {
            node_type other = take(it);
            b.try_to_fuse(std::move(other.value()));
            ++taken;
        }
        return taken;
    }

    // std::next climbs to the root from the last node; the last node is known directly.
    iterator next_of(iterator it) {
        return it == std::prev(blocks_.end()) ? blocks_.end() : std::next(it);
    }

    bool apart() const {
        return touching_pairs_ == 0;
    }

    static bool touching(const block<T>& before, const block<T>& after) {
        return before.get_extent_end() + 1 >=
               static_cast<std::int64_t>(after.get_start_physical_address());
    }

    void after_insert(iterator it) {
        used_ += it->get_size();
        const bool has_prev = it != blocks_.begin();
        const auto next = next_of(it);
        const bool has_next = next != blocks_.end();
        if (has_prev && has_next && touching(*std::prev(it), *next)) {
            --touching_pairs_;
        }
        if (has_prev && touching(*std::prev(it), *it)) {
            ++touching_pairs_;
        }
        if (has_next && touching(*it, *next)) {
            ++touching_pairs_;
        }
    }

    node_type take(iterator it) {
        used_ -= it->get_size();
        const bool has_prev = it != blocks_.begin();
        const auto next = next_of(it);
        const bool has_next = next != blocks_.end();
        if (has_prev && touching(*std::prev(it), *it)) {
            --touching_pairs_;
        }
        if (has_next && touching(*it, *next)) {
            --touching_pairs_;
        }
        if (has_prev && has_next && touching(*std::prev(it), *next)) {
            ++touching_pairs_;
        }
        return blocks_.extract(it);
    }

    block_set blocks_;
    std::size_t touching_pairs_ = 0;  // neighbours in set order that overlap or touch
    std::uint32_t used_ = 0;
};

}  // namespace footprint::reference
