// Compares the ordered look-ups of the reference memory<T> and the program's section_index
// with a direct implementation of the written walks, on many small random inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "footprint/section_index.h"
#include "reference/flatten.h"
#include "reference/memory.h"
#include "reference/section.h"
#include "reference/symbol.h"

using namespace footprint::reference;
using footprint::section_index;
using footprint::reference::memory_area;

namespace {

// ---- Reference: the written algorithms, one walk at a time, with copies -------------------

std::int64_t first_of(const memory_area& a) {
    // The 64-bit result lets the range arithmetic built on it reach -1 or pass 2^32 without
    // wrapping.
    return a.get_start_physical_address();
}
std::int64_t last_of(const memory_area& a) {
    // A set size of 0 puts the last byte before the first: size 0 at 5 gives [5,4], and at 0 it
    // gives [0,-1]. An area without a size takes its end address instead, so it must not be
    // treated as one of size 0.
    return a.is_size_set() ? first_of(a) + a.get_size() - 1 : a.get_end_physical_address();
}

// start ascending, then end descending, then name, then source.
bool ref_less(const memory_area& a, const memory_area& b) {
    if (first_of(a) != first_of(b)) {
        return first_of(a) < first_of(b);
    }
    if (last_of(a) != last_of(b)) {
        return last_of(a) > last_of(b);
    }
    if (a.get_name() != b.get_name()) {
        return a.get_name() < b.get_name();
    }
    return a.get_source() < b.get_source();
}

// Equality follows from the order alone, so the pointer flag and the question whether a size was
// set play no part. An unsized symbol at 5 and one of size 1 at 5, with the same name and source,
// are equal; which of them a block keeps depends on the order of insertion.
bool ref_equal(const memory_area& a, const memory_area& b) {
    return !ref_less(a, b) && !ref_less(b, a);
}

template <class T>
struct ref_block {
    bool any = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::vector<T> elements;  // kept in ref_less order

    // Only the two ends of the given range are tested. Block [10,12] intersects [11,20], but not
    // [8,20], whose ends both lie outside. Swapping the roles of block and range can therefore
    // change the answer.
    bool intersect(std::int64_t s, std::int64_t e) const {
        return (s >= first && s <= last) || (e >= first && e <= last);
    }
    // Touching means no gap: block [10,12] takes [13,15] because 12 + 1 == 13, and [6,9] because
    // 10 == 9 + 1.
    bool next_to(std::int64_t s, std::int64_t e) const { return first == e + 1 || last + 1 == s; }
    // While nothing has been inserted, first and last are placeholders and not the range [0,0], so
    // a block in that state accepts whatever it is offered.
    bool accepts(std::int64_t s, std::int64_t e) const {
        return !any || intersect(s, e) || next_to(s, e);
    }
    // Does not ask accepts() itself. Called directly with areas that lie apart, it stretches the
    // range over the gap between them: [2,3] and then [20,21] give [2,21].
    void insert(const T& x) {
        if (!any) {
            first = first_of(x);
            last = last_of(x);
            any = true;
        } else {
            if (first_of(x) < first) {
                first = first_of(x);
            }
            if (last < last_of(x)) {
                last = last_of(x);
            }
        }
        auto at = std::lower_bound(elements.begin(), elements.end(), x, ref_less);
        // The element already held wins over an equal newcomer, which is how the flags of the
        // first copy survive.
        if (at == elements.end() || !ref_equal(*at, x)) {
            elements.insert(at, x);
        }
    }
    bool try_to_insert(const T& x) {
        if (!accepts(first_of(x), last_of(x))) {
            return false;
        }
        insert(x);
        return true;
    }
    // Leaves the other block as it was, and on refusal changes nothing here either; the caller has
    // to erase the other block after a success. For elements equal on both sides, the copy in this
    // block stays.
    bool try_to_fuse(const ref_block& other) {
        if (!accepts(other.first, other.last)) {
            return false;
        }
        for (const T& x : other.elements) {
            insert(x);
        }
        return true;
    }
};

template <class T>
struct ref_memory {
    std::vector<ref_block<T>> blocks;  // kept in set order: start up, end down

    static bool block_less(const ref_block<T>& a, const ref_block<T>& b) {
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    }
    void put(const ref_block<T>& b) {
        auto at = std::lower_bound(blocks.begin(), blocks.end(), b, block_less);
        if (at != blocks.end() && at->first == b.first && at->last == b.last) {
            return;  // an equivalent block is already held
        }
        blocks.insert(at, b);
    }
    // The first block in set order that the new element meets takes it; later ones can only join
    // through fuse(). An element that meets no block gets its own without a fuse: with [10,12]
    // held, [8,20] becomes a second block. Inserting [20,21] next turns [8,20] into [8,21], and
    // the fuse then absorbs [10,12].
    void insert(const T& x) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].intersect(first_of(x), last_of(x)) ||
                blocks[i].next_to(first_of(x), last_of(x))) {
                // The block is copied out and erased before it grows, because a wider range can
                // change its place in the sorted vector. Growing it in place would break the
                // binary search in put().
                ref_block<T> b = blocks[i];
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
                b.try_to_insert(x);
                fuse(b);
                return;
            }
        }
        ref_block<T> b;
        b.try_to_insert(x);
        put(b);
    }
    // Absorbs held blocks into b until none is accepted, then stores b. The caller's b is changed.
    // A block taken from the vector must already have been erased, or b would fuse with its own
    // old copy.
    void fuse(ref_block<T>& b) {
        for (bool again = true; again;) {
            again = false;
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (b.try_to_fuse(blocks[i])) {
                    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
                    // The scan starts over because b has grown and may now accept a block it
                    // refused earlier in the walk. It ends because each repeat has removed one
                    // block.
                    again = true;
                    break;
                }
            }
        }
        put(b);
    }
    std::uint32_t used() const {
        std::uint32_t sum = 0;
        for (const auto& b : blocks) {
            // Both the size of a block and the sum are kept modulo 2^32. A block [3,4294967300]
            // spans 4294967298 bytes and adds 2, while a block holding just a size 0 element, such
            // as [5,4], adds 0.
            sum += static_cast<std::uint32_t>(b.last - b.first + 1);
        }
        return sum;
    }
};

// ---- Element descriptions, compared field by field ----------------------------------------

std::string describe_area(const memory_area& a) {
    // The size and its set/unset mark are written out besides the range, so that equal areas with
    // different flags give different texts and the comparison shows which copy was kept.
    return a.get_name() + "|" + a.get_source() + "|" + std::to_string(first_of(a)) + "|" +
           std::to_string(last_of(a)) + "|" + std::to_string(a.get_end_physical_address()) + "|" +
           std::to_string(a.get_size()) + (a.is_size_set() ? "|set" : "|unset");
}
std::string describe_element(const symbol& s) {
    return describe_area(s) + (s.is_pointer() ? "|ptr" : "");
}
// Needed before describe_fast, whose call for section elements has to find this overload by
// ordinary look-up. The definition must come later, since it calls describe_fast for the symbols
// of the section.
std::string describe_element(const section& s);

template <class T>
std::string describe_fast(const memory<T>& m) {
    std::string text;
    for (const auto& b : m.get_blocks()) {
        // The "?" marks a block whose size is not set. describe_ref has no such mark, so a block
        // in that state fails the comparison. Otherwise the two texts must stay alike character
        // for character.
        text += "[" + std::to_string(first_of(b)) + "," + std::to_string(b.get_extent_end()) + "," +
                std::to_string(b.get_size()) + (b.is_size_set() ? "" : "?") + "]";
        for (const auto& e : b.get_memory_elements()) {
            text += " " + describe_element(e);
        }
        text += "\n";
    }
    return text + "used " + std::to_string(m.get_used_size());
}

template <class T>
std::string describe_ref(const ref_memory<T>& m) {
    std::string text;
    for (const auto& b : m.blocks) {
        text += "[" + std::to_string(b.first) + "," + std::to_string(b.last) + "," +
                std::to_string(static_cast<std::uint32_t>(b.last - b.first + 1)) + "]";
        for (const auto& e : b.elements) {
            text += " " + describe_element(e);
        }
        text += "\n";
    }
    return text + "used " + std::to_string(m.used());
}

std::string describe_element(const section& s) {
    return describe_area(s) + "{" + describe_fast(s.get_symbols_memory()) + "}";
}

// ---- Random inputs -------------------------------------------------------------------------

const char* const sources[] = {"[B] output mapping", "[C] elf file"};

symbol random_symbol(std::mt19937& rng, std::uint32_t span) {
    std::uniform_int_distribution<std::uint32_t> start(0, span);
    std::uniform_int_distribution<int> size(-2, 6);  // negative: no size
    std::uniform_int_distribution<int> pick(0, 1);
    symbol s(std::string(1, static_cast<char>('a' + pick(rng) + pick(rng))), start(rng),
             pick(rng) == 1);
    const int n = size(rng);
    if (std::uniform_int_distribution<int>(0, 99)(rng) < 3) {
        // Near 4 GiB: blocks can then span more than the 32-bit size holds.
        s.set_size(0xFFFFFFFFu - static_cast<std::uint32_t>(pick(rng)));
    } else if (n >= 0) {
        s.set_size(static_cast<std::uint32_t>(n));
    }
    s.set_source(sources[pick(rng)]);
    return s;
}

std::vector<symbol> random_symbols(std::mt19937& rng, std::size_t count, std::uint32_t span) {
    std::vector<symbol> out;
    std::uniform_int_distribution<int> percent(0, 99);
    while (out.size() < count) {
        // The check for an empty list comes first because size() - 1 would wrap to a huge upper
        // bound.
        if (!out.empty() && percent(rng) < 15) {
            // An equal element, often with other flags, to see which copy is kept.
            symbol twin = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)];
            symbol again(twin.get_name(), twin.get_start_physical_address(), !twin.is_pointer());
            // A twin without a size must stay without one, since giving it a size would add a
            // difference in the size mark.
            if (twin.is_size_set()) {
                again.set_size(twin.get_size());
            }
            again.set_source(twin.get_source());
            out.push_back(again);
        } else {
            out.push_back(random_symbol(rng, span));
        }
    }
    return out;
}

void arrange(std::mt19937& rng, std::vector<symbol>& v, int how) {
    if (how == 0) {
        std::shuffle(v.begin(), v.end(), rng);
    } else {
        // Equal twins keep their drawn order here, and the reversal for how == 2 turns that order
        // round, so both copies get a chance to arrive first.
        std::stable_sort(v.begin(), v.end(), ref_less);
        if (how == 2) {
            std::reverse(v.begin(), v.end());
        }
    }
}

TEST(RandomModel, SymbolMemoryMatchesTheWrittenWalks) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 6000; ++round) {
        // The same remainder picks the arrangement below, so the crowded span of 8 goes with
        // shuffled input, and the span of 30 with sorted and reversed input.
        const std::uint32_t span = round % 3 == 0 ? 8 : 30;
        std::vector<symbol> input =
            random_symbols(rng, 1 + static_cast<std::size_t>(round % 14), span);
        arrange(rng, input, round % 3);
        memory<symbol> fast;
        ref_memory<symbol> ref;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (i % 2 == 0) {
                fast.insert(input[i]);
            } else {
                // A separate copy is moved from, because the reference still needs input[i]
                // afterwards.
                symbol moved = input[i];
                fast.insert(std::move(moved));
            }
            ref.insert(input[i]);
            // Comparing after each insertion makes a failure name the first element at which the
            // two models part.
            ASSERT_EQ(describe_fast(fast), describe_ref(ref))
                << "round " << round << " after element " << i;
            ASSERT_TRUE(fast.bookkeeping_holds()) << "round " << round << " after element " << i;
        }
    }
}

TEST(RandomModel, FuseMatchesTheWrittenWalk) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<symbol> input =
            random_symbols(rng, 1 + static_cast<std::size_t>(round % 9), 30);
        arrange(rng, input, round % 3);
        memory<symbol> fast;
        ref_memory<symbol> ref;
        for (const auto& s : input) {
            fast.insert(s);
            ref.insert(s);
        }
        // Zero, one or two symbols. With zero, the fused block is still empty and accepts the
        // first held block, so the walk takes that block out, tries the others against it and puts
        // it back.
        std::vector<symbol> extra = random_symbols(rng, round % 3, 30);
        block<symbol> b;
        ref_block<symbol> rb;
        for (const auto& s : extra) {
            // Inserted without an acceptance test, so two distant symbols form one block that also
            // covers the gap between them, a shape that inserting into the memory one by one need
            // not give.
            b.insert(s);
            rb.insert(s);
        }
        fast.fuse(b);
        ref.fuse(rb);
        ASSERT_EQ(describe_fast(fast), describe_ref(ref)) << "round " << round;
        ASSERT_TRUE(fast.bookkeeping_holds()) << "round " << round;
    }
}

TEST(RandomModel, SectionMemoryMatchesTheWrittenWalks) {
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        std::vector<symbol> shapes =
            random_symbols(rng, 1 + static_cast<std::size_t>(round % 10), 30);
        arrange(rng, shapes, round % 3);
        std::vector<section> input;
        for (const auto& shape : shapes) {
            // Shapes named "b" and "c" share one section name, which makes more sections equal
            // than the twins alone do.
            section s(shape.get_name() == "a" ? ".R1_VAR" : ".NR_FN",
                      shape.get_start_physical_address());
            // Has to come before try_insert below, which accepts a symbol by the range of the
            // section.
            if (shape.is_size_set()) {
                s.set_size(shape.get_size());
            }
            s.set_source(shape.get_source());
            // Equal sections differ by their symbols, to see which copy is kept.
            s.try_insert(
                symbol(shape.is_pointer() ? "p" : "q", shape.get_start_physical_address()));
            input.push_back(s);
        }
        memory<section> fast;
        ref_memory<section> ref;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (i % 2 == 0) {
                fast.insert(input[i]);
            } else {
                section moved = input[i];
                fast.insert(std::move(moved));
            }
            ref.insert(input[i]);
            ASSERT_TRUE(fast.bookkeeping_holds()) << "round " << round << " after element " << i;
        }
        ASSERT_EQ(describe_fast(fast), describe_ref(ref)) << "round " << round;
    }
}

TEST(RandomModel, SectionIndexFindsTheFirstContainerOfTheWrittenWalk) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::uint32_t> start(0, 40);
    std::uniform_int_distribution<std::uint32_t> size(0, 12);
    std::uniform_int_distribution<int> pick(0, 2);
    for (int round = 0; round < 3000; ++round) {
        section_set sections;
        const int count = round % 8;
        for (int i = 0; i < count; ++i) {
            section s(pick(rng) == 0 ? ".R1_VAR" : ".R2_VAR", start(rng));
            // The huge first section can end past 32 bits: from start 17 on, 17 + 0xFFFFFFF0 - 1
            // is 2^32, so an end kept in 32 bits would wrap to 0.
            s.set_size(round % 5 == 0 && i == 0 ? 0xFFFFFFF0u : size(rng));
            s.set_source(pick(rng) == 0 ? "RAM" : "FLASH");
            sections.insert(s);
        }
        std::vector<footprint::section> flat;
        for (const section& s : sections) {
            flat.push_back(to_flat(s));
        }
        // Built from the sections in set order, so a position in flat is also the number of steps
        // of the walk below. On rounds divisible by 8 there are no sections at all.
        const section_index index(flat);
        for (const auto& s : random_symbols(rng, static_cast<std::size_t>(round % 20), 45)) {
            // Counts the sections before the first one that contains the symbol. If none does, it
            // ends at the number of sections, which is the value find_position has to give for an
            // unplaced symbol.
            std::size_t want = 0;
            for (const auto& candidate : sections) {
                if (candidate.contains(s)) {
                    break;
                }
                ++want;
            }
            ASSERT_EQ(index.find_position(s), want) << "round " << round << " " << describe_area(s);
        }
    }
}

}  // namespace
