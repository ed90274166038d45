// The reference's memory_area, which it builds its sections, symbols and blocks on.
#include "reference/memory_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace footprint::reference;

namespace {

// What a memory_area tells about its range. The tables below fill this by position, so the order
// of the fields must stay as it is. The extent end is signed and 64 bits wide because it can be -1
// or lie beyond 2^32.
struct views {
    std::uint32_t start, end, size;
    bool size_set;
    std::uint32_t start_kseg0, end_kseg0, start_kseg1, end_kseg1;
    std::int64_t extent_end;
};

// Filled by position as well, in the order of the fields of views.
views of(const memory_area& a) {
    return {a.get_start_physical_address(),
            a.get_end_physical_address(),
            a.get_size(),
            a.is_size_set(),
            a.get_start_kseg0_address(),
            a.get_end_kseg0_address(),
            a.get_start_kseg1_address(),
            a.get_end_kseg1_address(),
            a.get_extent_end()};
}

// Each field has its own check, so one run shows all the views that are wrong, and the label names
// the case.
void expect_views(const memory_area& a, const views& want, const std::string& label) {
    const views got = of(a);
    EXPECT_EQ(got.start, want.start) << label;
    EXPECT_EQ(got.end, want.end) << label;
    EXPECT_EQ(got.size, want.size) << label;
    EXPECT_EQ(got.size_set, want.size_set) << label;
    EXPECT_EQ(got.start_kseg0, want.start_kseg0) << label;
    EXPECT_EQ(got.end_kseg0, want.end_kseg0) << label;
    EXPECT_EQ(got.start_kseg1, want.start_kseg1) << label;
    EXPECT_EQ(got.end_kseg1, want.end_kseg1) << label;
    EXPECT_EQ(got.extent_end, want.extent_end) << label;
}

// Calling set_size marks the size as set even when it is 0. So area(0x40, 0) is empty and ends at
// 0x3F, while memory_area("p", 0x40) has no size and stands for the one byte at 0x40.
memory_area area(std::uint32_t start, std::uint32_t size, const std::string& name = "a",
                 const std::string& source = "") {
    memory_area a(name, start);
    a.set_size(size);
    a.set_source(source);
    return a;
}

TEST(MemoryArea, DefaultAndNamedConstruction) {
    // Without a size the end equals the start, although the size reads 0 and is not set.
    const memory_area none;
    EXPECT_EQ(none.get_name(), "");
    EXPECT_EQ(none.get_source(), "");
    EXPECT_FALSE(none.is_empty_area());
    expect_views(none, {0, 0, 0, false, 0x80000000, 0x80000000, 0xA0000000, 0xA0000000, 0},
                 "default");

    // The constructor drops the segment bits: 0x9D001234 is kept as 0x1D001234, and the two views
    // put 0x80000000 or 0xA0000000 back on.
    const memory_area named("main", 0x9D001234);
    EXPECT_EQ(named.get_name(), "main");
    EXPECT_EQ(named.get_source(), "");
    EXPECT_FALSE(named.is_empty_area());
    expect_views(named,
                 {0x1D001234, 0x1D001234, 0, false, 0x9D001234, 0x9D001234, 0xBD001234, 0xBD001234,
                  0x1D001234},
                 "named");
}

TEST(MemoryArea, AddressViewsAndSetters) {
    struct step {
        const char* label;
        std::function<void(memory_area&)> apply;
        views want;
    };
    // For sized areas the extent end is start + size - 1, worked out without wrapping, while the
    // plain end is its low 32 bits or the address that was set. The segment views combine bits and
    // do not add: the end 0x2000000F reads 0xA000000F in both.
    const step cases[] = {
        {"KSEG1 start 0xA0000000 is physical 0",
         [](memory_area&) {},
         {0, 0, 0, false, 0x80000000, 0x80000000, 0xA0000000, 0xA0000000, 0}},
        {"start 0x100 then size 0x100",
         [](memory_area& a) {
             // The start goes first. The other way round, size 0x100 would end at 0xFF, below the
             // new start 0x100, and moving the start there would reset the size to 0.
             a.set_start_address(0x100);
             a.set_size(0x100);
         },
         {0x100, 0x1FF, 0x100, true, 0x80000100, 0x800001FF, 0xA0000100, 0xA00001FF, 0x1FF}},
        {"start 0 then size 0 ends at 0xFFFFFFFF, extent -1",
         [](memory_area& a) { a.set_size(0); },
         {0, 0xFFFFFFFF, 0, true, 0x80000000, 0xFFFFFFFF, 0xA0000000, 0xFFFFFFFF, -1}},
        {"size 0 at 0x40 ends at 0x3F",
         [](memory_area& a) {
             a.set_start_address(0x40);
             a.set_size(0);
         },
         {0x40, 0x3F, 0, true, 0x80000040, 0x8000003F, 0xA0000040, 0xA000003F, 0x3F}},
        {"set_size keeps top bits of the end it computes",
         [](memory_area& a) {
             // The last byte is 0x1FFFFFF0 + 0x20 - 1 = 0x2000000F. It has a bit above the
             // physical range, and set_size leaves it there.
             a.set_start_address(0x1FFFFFF0);
             a.set_size(0x20);
         },
         {0x1FFFFFF0, 0x2000000F, 0x20, true, 0x9FFFFFF0, 0xA000000F, 0xBFFFFFF0, 0xA000000F,
          0x2000000F}},
        {"set_end_address clears top bits and sets the size",
         [](memory_area& a) {
             // Here the address is masked first, 0x9D00001F to 0x1D00001F, and the size follows as
             // 0x1D00001F - 0x10 + 1 = 0x1D000010.
             a.set_start_address(0x10);
             a.set_end_address(0x9D00001F);
         },
         {0x10, 0x1D00001F, 0x1D000010, true, 0x80000010, 0x9D00001F, 0xA0000010, 0xBD00001F,
          0x1D00001F}},
        {"start above the end: end follows, size 0, set",
         [](memory_area& a) { a.set_start_address(0x80000200); },
         {0x200, 0x200, 0, true, 0x80000200, 0x80000200, 0xA0000200, 0xA0000200, 0x1FF}},
        {"start at or below the end without a size: size recomputed, still not set",
         [](memory_area& a) {
             // A new area at 0x300 is needed, since from the common start 0 no start could go
             // lower. The size becomes 0x300 - 0x2F0 + 1 = 0x11.
             a = memory_area("x", 0x300);
             a.set_start_address(0x2F0);
         },
         {0x2F0, 0x300, 0x11, false, 0x800002F0, 0x80000300, 0xA00002F0, 0xA0000300, 0x300}},
        {"end below the start: size wraps modulo 2^32",
         [](memory_area& a) {
             // 0xF0 - 0x100 + 1 wraps to 0xFFFFFFF1. The extent end does not wrap, and gives 0x100
             // + 0xFFFFFFF1 - 1 = 0x1000000F0.
             a.set_start_address(0x100);
             a.set_end_address(0xF0);
         },
         {0x100, 0xF0, 0xFFFFFFF1, true, 0x80000100, 0x800000F0, 0xA0000100, 0xA00000F0,
          0x1000000F0}},
    };
    for (const auto& c : cases) {
        // A new area at physical 0 for each case, so no case sees the changes of another.
        memory_area a("x", 0xA0000000);
        c.apply(a);
        expect_views(a, c.want, c.label);
    }
}

TEST(MemoryArea, SourceAndEmptyAreaFlag) {
    memory_area a("x", 4);
    a.set_source("[B] output mapping");
    a.set_is_empty_area(true);
    // Copied before the original changes, to show that the copy keeps its own source and flag.
    memory_area copy(a);
    a.set_source("RAM");
    a.set_is_empty_area(false);
    EXPECT_EQ(copy.get_source(), "[B] output mapping");
    EXPECT_TRUE(copy.is_empty_area());
    EXPECT_EQ(a.get_source(), "RAM");
    EXPECT_FALSE(a.is_empty_area());
    a.set_source("");
    EXPECT_EQ(a.get_source(), "");
}

TEST(MemoryArea, Contains) {
    // Both the start and the end of the tested area must lie in the container. Size 0x81 at 0x180
    // ends at 0x200, one byte too far. Size 0 at 0x200 ends at 0x1FF, which would fit, but its
    // start does not.
    const memory_area range = area(0x100, 0x100);  // [0x100, 0x1FF]
    // Without a size it covers the single byte 0x1FF, the last one of the range.
    const memory_area unsized("u", 0x1FF);
    memory_area wide_unsized("w", 0x180);
    wide_unsized.set_start_address(0x180);
    struct {
        const char* label;
        memory_area container;
        memory_area tested;
        bool want;
    } cases[] = {
        {"inner tail", range, area(0x180, 0x80), true},
        {"size 0 at the last address", range, area(0x1FF, 0), true},
        {"size 0 at the first address", range, area(0x100, 0), true},
        {"size 0 just after", range, area(0x200, 0), false},
        {"runs past the end", range, area(0x180, 0x81), false},
        {"starts before", range, area(0xFF, 2), false},
        {"itself", range, range, true},
        {"unsized at the last address", range, unsized, true},
        {"KSEG0 view of an inner address", range, memory_area("k", 0x80000150), true},
        // The tested area keeps its 32-bit end: an empty area at physical 0 lies nowhere.
        {"empty area at 0 in [0, 0xFFF]", area(0, 0x1000), area(0, 0), false},
        {"empty area at 0 in the whole space", area(0, 0xFFFFFFFF), area(0, 0), false},
        {"one byte at 0 in [0, 0xFFF]", area(0, 0x1000), area(0, 1), true},
        // As the container, an empty area ends before its start and holds nothing.
        {"empty container at 0 holds its start", area(0, 0), memory_area("p", 0), false},
        {"empty container at 0 holds an empty area at 0", area(0, 0), area(0, 0), false},
        {"empty container at 0x40 holds no empty area at 0x40", area(0x40, 0), area(0x40, 0),
         false},
        {"empty container at 0x40 holds its start", area(0x40, 0), memory_area("p", 0x40), false},
        {"container reaching past 2^32 holds its top", area(0x1FFFFFFF, 0xFFFFFFFF),
         memory_area("p", 0x1FFFFFFF), true},
    };
    // The container is measured by its extent end. In the last case that is 0x11FFFFFFD, while the
    // 32-bit end, 0x1FFFFFFD, lies below the start and would leave out even the first address.
    for (const auto& c : cases) {
        EXPECT_EQ(c.container.contains(c.tested), c.want) << c.label;
    }
}

TEST(MemoryArea, Ordering) {
    // The keys in turn: lower start, larger extent end, name, source. By the 32-bit end an empty
    // area at 0 would seem the widest there and sort first; its extent end of -1 puts it last
    // among those starting at 0.
    const memory_area::classcomp less;
    memory_area unsized("a", 0x100);
    struct {
        const char* label;
        memory_area first;
        memory_area second;
    } cases[] = {
        {"lower start first", area(0x100, 0x100), area(0x101, 0x100)},
        {"wider first at equal starts", area(0x100, 0x100), area(0x100, 0x10)},
        {"names at equal ranges", area(0x100, 4, "a"), area(0x100, 4, "b")},
        {"proper prefix first", area(0x100, 4, "ab"), area(0x100, 4, "abc")},
        {"names byte by byte", area(0x100, 4, "Z"), area(0x100, 4, "a")},
        {"sources at equal range and name", area(0x100, 4, "x", "[B] output mapping"),
         area(0x100, 4, "x", "[C] elf file")},
        {"empty source first", area(0x100, 4, "x", ""), area(0x100, 4, "x", "FLASH")},
        {"one unsized byte before the empty area at the same start", unsized, area(0x100, 0, "a")},
        {"empty area at 0 after the non-empty areas starting at 0", area(0, 1, "z"),
         area(0, 0, "a")},
        {"empty area at 0 before anything starting at 1", area(0, 0, "z"), area(1, 0, "a")},
    };
    // Both directions are checked, since a comparison that held both ways would pass the first
    // check and still break a std::set.
    for (const auto& c : cases) {
        EXPECT_TRUE(less(c.first, c.second)) << c.label;
        EXPECT_FALSE(less(c.second, c.first)) << c.label;
    }
}

TEST(MemoryArea, EquivalenceIgnoresSizeFlagsAndEmptyArea) {
    memory_area a = area(0x100, 4, "x", "RAM");
    memory_area b("x", 0x100);
    b.set_end_address(0x103);  // same range, set through the end
    b.set_source("RAM");
    b.set_is_empty_area(true);
    // No size and size 1 both end at 0x100, so the two are equivalent although only one has its
    // size set.
    memory_area unsized_one("x", 0x100);
    unsized_one.set_source("RAM");
    memory_area sized_one = area(0x100, 1, "x", "RAM");
    // Neither being less than the other is what a std::set takes for equal.
    const memory_area::classcomp less;
    EXPECT_FALSE(less(a, b));
    EXPECT_FALSE(less(b, a));
    EXPECT_FALSE(less(unsized_one, sized_one));
    EXPECT_FALSE(less(sized_one, unsized_one));

    std::set<memory_area, memory_area::classcomp> set;
    EXPECT_TRUE(set.insert(a).second);
    EXPECT_FALSE(set.insert(b).second);
    EXPECT_FALSE(set.begin()->is_empty_area());  // the first one inserted is kept
    // A different source alone makes a separate element, so the same range can be held once per
    // source.
    EXPECT_TRUE(set.insert(area(0x100, 4, "x", "FLASH")).second);
    EXPECT_EQ(set.size(), 2u);
}

TEST(MemoryArea, SetOrderAcrossSources) {
    std::set<memory_area, memory_area::classcomp> set;
    // Inserted out of order on purpose. The start puts "empty" at 0x80 first, the width puts
    // "wide" before "main", and the source decides between the two "main" areas.
    set.insert(area(0x100, 4, "main", "[C] elf file"));
    set.insert(area(0x100, 4, "main", "[B] output mapping"));
    set.insert(area(0x100, 0x10, "wide", "[C] elf file"));
    set.insert(area(0x80, 0, "empty", ""));
    std::vector<std::string> order;
    for (const auto& a : set) {
        order.push_back(a.get_name() + "|" + a.get_source());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"empty|", "wide|[C] elf file",
                                               "main|[B] output mapping", "main|[C] elf file"}));
}

TEST(MemoryArea, LookupByStart) {
    std::set<memory_area, memory_area::classcomp> set;
    // The second area at 0x20 equals the first and is not added, so the set holds three.
    for (std::uint32_t s : {0x10u, 0x20u, 0x20u, 0x30u}) {
        set.insert(area(s, s));
    }
    using key = memory_area::classcomp::start_key;
    // The key holds only a start, so a lookup needs no made-up size, name or source. lower_bound
    // stops at the first area that starts at 0x20, upper_bound at the first one past it.
    EXPECT_EQ(set.lower_bound(key{0x20})->get_start_physical_address(), 0x20u);
    EXPECT_EQ(set.upper_bound(key{0x20})->get_start_physical_address(), 0x30u);
    // The key is wider than an address and signed: -1 comes before any possible start and
    // 0x100000000 after any, so the two calls give the ends of the set.
    EXPECT_EQ(set.lower_bound(key{-1}), set.begin());
    EXPECT_EQ(set.upper_bound(key{0x100000000}), set.end());
}

}  // namespace
