/*
 * Checks how elements with an address and a size are grouped into contiguous blocks, first on
 * single blocks and then on whole memories. Symbols or sections go in through the insert and fuse
 * calls, and the resulting grouping is compared as text that describe builds from range, size and
 * element names. Virtual addresses come out as physical ones: a section at 0xA0000010 is expected
 * at 0x10, one at 0x9D000000 at 0x1d000000. Ends are inclusive, so 0x100 bytes at 0 end at 0xff.
 */
#include "reference/block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference/memory.h"
#include "reference/section.h"
#include "reference/symbol.h"

using namespace footprint;
using namespace footprint::reference;

namespace {

// An element of `size` bytes at `start`; a negative size leaves the size unset.
symbol sym(const std::string& name, std::uint32_t start, std::int64_t size) {
    symbol s(name, start);
    // The parameter is 64 bits wide so that -1 can mean "no size" while 0xFFFFFFFF, which the huge
    // block needs, is still a real size.
    if (size >= 0) {
        s.set_size(static_cast<std::uint32_t>(size));
    }
    return s;
}

// Unlike sym, this sets the size in every case, so 0 gives a section known to be empty.
section sec(const std::string& name, std::uint32_t start, std::uint32_t size) {
    section s(name, start);
    s.set_size(size);
    return s;
}

// One block as "start-end/size:name,name" with the end modulo 2^32, as the reports print it.
template <class T>
std::string describe(const block<T>& b) {
    // Three numbers of at most 8 hex digits, three separators and the terminator need 28
    // characters.
    char range[64];
    std::snprintf(range, sizeof range, "%x-%x/%x:", b.get_start_physical_address(),
                  b.get_end_physical_address(), b.get_size());
    std::string text = range;
    bool first = true;
    for (const auto& e : b.get_memory_elements()) {
        text += (first ? "" : ",") + e.get_name();
        first = false;
    }
    return text;
}

// One string per block, in the order the memory holds them, so comparing the vectors checks the
// number of blocks, their bounds and their order together.
template <class T>
std::vector<std::string> describe(const memory<T>& m) {
    std::vector<std::string> out;
    for (const auto& b : m.get_blocks()) {
        out.push_back(describe(b));
    }
    return out;
}

TEST(Block, NewBlock) {
    block<symbol> b;
    EXPECT_EQ(b.get_name(), "block");
    EXPECT_EQ(b.get_source(), "");
    EXPECT_EQ(b.get_start_physical_address(), 0u);
    EXPECT_EQ(b.get_end_physical_address(), 0u);
    EXPECT_EQ(b.get_size(), 0u);
    EXPECT_FALSE(b.is_size_set());
    EXPECT_TRUE(b.get_memory_elements().empty());
    EXPECT_TRUE(b.try_to_insert(sym("far", 0x1000, 4)));  // an empty block takes anything
    // The first element sets the range. Growing from the initial 0 would have given 0-1003.
    EXPECT_EQ(describe(b), "1000-1003/4:far");
    EXPECT_TRUE(b.is_size_set());
}

// An element intersects when its first or last byte lies in the block, so one that encloses the
// block, 0xF0 to 0x2EF, has neither end inside and is refused. A size of 0 puts the end one before
// the start: at 0x200 the end is 0x1FF, which is inside, while the start is just after the block,
// so both answers are true.
TEST(Block, IntersectAndNextTo) {
    block<symbol> b;
    b.insert(sym("b", 0x100, 0x100));  // [0x100, 0x1FF]
    struct {
        const char* label;
        symbol other;
        bool intersect;
        bool next_to;
    } cases[] = {
        {"inside", sym("a", 0x110, 4), true, false},
        {"start inside, end after", sym("a", 0x1F0, 0x20), true, false},
        {"start before, end inside", sym("a", 0xF0, 0x20), true, false},
        {"encloses the block", sym("a", 0xF0, 0x200), false, false},
        {"ends just before", sym("a", 0xF0, 0x10), false, true},
        {"begins just after", sym("a", 0x200, 4), false, true},
        {"size 0 just after (its end is the last byte)", sym("a", 0x200, 0), true, true},
        {"size 0 at the start", sym("a", 0x100, 0), true, true},
        {"gap before", sym("a", 0xF0, 0xF), false, false},
        {"gap after", sym("a", 0x201, 4), false, false},
        {"unsized at the last byte", sym("a", 0x1FF, -1), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.intersect(c.other), c.intersect) << c.label;
        EXPECT_EQ(b.is_next_to(c.other), c.next_to) << c.label;
        EXPECT_EQ(b.accepts(c.other), c.intersect || c.next_to) << c.label;
    }
}

TEST(Block, NoWrapAtTheTopOfTheAddressSpace) {
    block<symbol> top;
    top.insert(sym("top", 0x1FFFFFF0, 0x10));  // ends at 0x1FFFFFFF
    // The address after 0x1FFFFFFF would become 0 again if it were cut to the physical range, and
    // the two ends of memory would then join.
    EXPECT_FALSE(top.is_next_to(sym("zero", 0, 4)));

    // An empty element at physical 0 ends at -1: the block joins only what touches 0.
    block<symbol> empty_at_zero;
    empty_at_zero.insert(sym("empty", 0xA0000000, 0));
    EXPECT_EQ(empty_at_zero.get_size(), 0u);
    // The end has to be signed and wider than 32 bits: as 0xFFFFFFFF it would put the elements at
    // 0x100 and 0x1FFFFFF0 inside this block.
    EXPECT_EQ(empty_at_zero.get_extent_end(), -1);
    EXPECT_EQ(empty_at_zero.get_end_physical_address(), 0xFFFFFFFFu);  // printed modulo 2^32
    EXPECT_TRUE(empty_at_zero.accepts(sym("first", 0, 4)));
    EXPECT_FALSE(empty_at_zero.accepts(sym("later", 0x100, 4)));
    EXPECT_FALSE(empty_at_zero.accepts(sym("last", 0x1FFFFFF0, 0x10)));
    EXPECT_TRUE(empty_at_zero.try_to_insert(sym("first", 0, 4)));
    // At the same start the longer element comes first, although "empty" sorts before "first" by
    // name.
    EXPECT_EQ(describe(empty_at_zero), "0-3/4:first,empty");

    // Beyond 4 GiB the size and the printed end are taken modulo 2^32, the reach is kept.
    block<symbol> huge;
    huge.insert(sym("big", 0x10, 0xFFFFFFFF));
    huge.insert(sym("low", 0, 0x11));
    // 0x10 + 0xFFFFFFFF - 1 is 0x10000000E. The size from 0 is then 0x10000000F, printed as f, and
    // the end is printed as e. The check at 0x1FFFFFFF succeeds only with the full end.
    EXPECT_EQ(huge.get_extent_end(), 0x10000000E);
    EXPECT_EQ(describe(huge), "0-e/f:low,big");
    EXPECT_TRUE(huge.intersect(sym("top", 0x1FFFFFFF, 1)));
}

TEST(Block, TryToFuse) {
    block<symbol> low;
    low.insert(sym("a", 0, 0x100));
    block<symbol> touching;
    touching.insert(sym("b", 0x100, 0x100));
    block<symbol> apart;
    apart.insert(sym("c", 0x300, 0x10));

    block<symbol> fused = low;
    EXPECT_TRUE(fused.try_to_fuse(touching));
    EXPECT_EQ(describe(fused), "0-1ff/200:a,b");
    EXPECT_EQ(describe(touching), "100-1ff/100:b");  // the copying form leaves it as it was
    EXPECT_FALSE(fused.try_to_fuse(apart));
    EXPECT_EQ(describe(fused), "0-1ff/200:a,b");

    block<symbol> moved = low;
    block<symbol> donor = touching;
    EXPECT_TRUE(moved.try_to_fuse(std::move(donor)));
    EXPECT_EQ(describe(moved), "0-1ff/200:a,b");
}

TEST(Block, FuseKeepsThisBlocksCopyOfEqualElements) {
    // Equal under the ordering, told apart by the pointer flag.
    const symbol mine("x", 0x10, false);
    const symbol theirs("x", 0x10, true);
    // With 0, 1 or 2 extra elements the second block is as large as the first or larger, so a fuse
    // that kept the larger set and added the smaller one to it would be caught keeping the wrong
    // copy.
    for (int others = 0; others < 3; ++others) {
        block<symbol> a;
        a.insert(mine);
        block<symbol> b;
        b.insert(theirs);
        for (int i = 0; i < others; ++i) {
            b.insert(sym("o" + std::to_string(i), 0x11 + i, 1));
        }
        block<symbol> by_copy = a;
        ASSERT_TRUE(by_copy.try_to_fuse(b));
        block<symbol> by_move = a;
        ASSERT_TRUE(by_move.try_to_fuse(std::move(b)));
        // The text holds no pointer flag, so equal text does not settle which copy of x survived;
        // the next two checks do.
        ASSERT_EQ(describe(by_copy), describe(by_move));
        EXPECT_FALSE(by_copy.get_memory_elements().begin()->is_pointer()) << others;
        EXPECT_FALSE(by_move.get_memory_elements().begin()->is_pointer()) << others;
    }
}

// The order of insertion is part of each case. With "in" at 0x20 first, "out" covers 0x10 to 0x4F
// and has neither end in that block, so two blocks remain and the used size counts the overlap
// twice: 0x40 + 4 = 0x44. Adding "tail" at 0x4F extends the outer block to 0x50, and the inner one
// is merged, which leaves 0x41.
TEST(Memory, Grouping) {
    struct {
        const char* label;
        std::vector<symbol> inserted;
        std::vector<std::string> blocks;
        std::uint32_t used;
    } cases[] = {
        {"touching join", {sym("a", 0, 0x100), sym("b", 0x100, 0x100)}, {"0-1ff/200:a,b"}, 0x200},
        {"one byte gap",
         {sym("a", 0, 0x100), sym("b", 0x101, 0xFF)},
         {"0-ff/100:a", "101-1ff/ff:b"},
         0x1FF},
        {"overlap", {sym("a", 0x10, 4), sym("b", 0x12, 4)}, {"10-15/6:a,b"}, 6},
        {"gap", {sym("a", 0x10, 4), sym("b", 0x18, 4)}, {"10-13/4:a", "18-1b/4:b"}, 8},
        {"unsized neighbours", {sym("a", 0x10, -1), sym("b", 0x11, -1)}, {"10-11/2:a,b"}, 2},
        {"unsized alone", {sym("a", 0x10, -1)}, {"10-10/1:a"}, 1},
        {"size 0 after a block joins without widening",
         {sym("a", 0x10, 0x10), sym("z", 0x20, 0)},
         {"10-1f/10:a,z"},
         0x10},
        {"size 0 before a block joins without widening",
         {sym("z", 0x10, 0), sym("a", 0x10, 0x10)},
         {"10-1f/10:a,z"},
         0x10},
        {"bridge fuses the upper block",
         {sym("a", 0, 0x100), sym("c", 0x200, 0x100), sym("b", 0x100, 0x100)},
         {"0-2ff/300:a,b,c"},
         0x300},
        {"bridge in descending order",
         {sym("c", 0x200, 0x100), sym("b", 0x100, 0x100), sym("a", 0, 0x100)},
         {"0-2ff/300:a,b,c"},
         0x300},
        {"equal elements held once", {sym("a", 0x10, 4), sym("a", 0x10, 4)}, {"10-13/4:a"}, 4},
        {"enclosing element out of order starts a second block",
         {sym("in", 0x20, 4), sym("out", 0x10, 0x40)},
         {"10-4f/40:out", "20-23/4:in"},
         0x44},
        {"a later element reaching both merges them",
         {sym("in", 0x20, 4), sym("out", 0x10, 0x40), sym("tail", 0x4F, 2)},
         {"10-50/41:out,in,tail"},
         0x41},
        {"blocks in start order",
         {sym("b", 0x200, 4), sym("a", 0x100, 4)},
         {"100-103/4:a", "200-203/4:b"},
         8},
        // An empty element at physical 0 ends at -1 and does not swallow the image.
        {"empty element at 0 first",
         {sym("empty", 0, 0), sym("x", 0x100, 4), sym("y", 0x1FFFFFF0, 0x10)},
         {"0-ffffffff/0:empty", "100-103/4:x", "1ffffff0-1fffffff/10:y"},
         0x14},
        {"empty element at 0 joins what starts at 0",
         {sym("empty", 0, 0), sym("x", 0, 4)},
         {"0-3/4:x,empty"},
         4},
        {"top of the space does not touch 0",
         {sym("y", 0x1FFFFFF0, 0x10), sym("x", 0, 0x10)},
         {"0-f/10:x", "1ffffff0-1fffffff/10:y"},
         0x20},
    };
    for (const auto& c : cases) {
        memory<symbol> m;
        for (const auto& e : c.inserted) {
            m.insert(e);
        }
        EXPECT_EQ(describe(m), c.blocks) << c.label;
        EXPECT_EQ(m.get_used_size(), c.used) << c.label;
    }
}

TEST(Memory, Sections) {
    memory<section> m;
    section a = sec(".R1_CHK_VAR", 0, 0x100);
    a.try_insert(sym("v", 0, 0x10));
    m.insert(a);
    m.insert(sec(".R2_CHK_VAR", 0x100, 0x100));
    m.insert(sec(".R_S_CST", 0x1000, 0x10));
    EXPECT_EQ(describe(m), (std::vector<std::string>{"0-1ff/200:.R1_CHK_VAR,.R2_CHK_VAR",
                                                     "1000-100f/10:.R_S_CST"}));
    // The memory adds up whole section sizes, 0x200 + 0x10, whereas the section's own used size
    // below counts the 0x10 bytes of its symbol.
    EXPECT_EQ(m.get_used_size(), 0x210u);
    const section& first = *m.get_blocks().begin()->get_memory_elements().begin();
    EXPECT_EQ(first.get_used_size(), 0x10u);  // a section is copied with its symbols
}

TEST(Memory, EmptySectionAtTheStartOfRamKeepsTheImageApart) {
    // RAM through KSEG1 starts at physical 0; the linker keeps an empty section there.
    memory<section> m;
    for (const section& s :
         {sec(".R1_CHK_VAR", 0xA0000000, 0), sec(".R2_CHK_VAR", 0xA0000010, 0x10),
          sec(".NR_FN", 0x9D000000, 0x100), sec(".free_flash", 0x9D07F000, 0x1000)}) {
        m.insert(s);
    }
    EXPECT_EQ(describe(m),
              (std::vector<std::string>{"0-ffffffff/0:.R1_CHK_VAR", "10-1f/10:.R2_CHK_VAR",
                                        "1d000000-1d0000ff/100:.NR_FN",
                                        "1d07f000-1d07ffff/1000:.free_flash"}));
    // The empty section adds nothing: 0x10 + 0x100 + 0x1000.
    EXPECT_EQ(m.get_used_size(), 0x1110u);
}

TEST(Memory, FuseTakesEveryReachedBlock) {
    memory<symbol> m;
    m.insert(sym("a", 0, 0x10));
    m.insert(sym("b", 0x20, 0x10));
    m.insert(sym("c", 0x40, 0x10));
    block<symbol> bridge;
    bridge.insert(sym("x", 0x10, 0x10));
    // The bridge covers 0x10 to 0x1F and so touches a and b, but the result ends at 0x2F and does
    // not reach c at 0x40. The argument is changed too: it ends up as the merged block.
    m.fuse(bridge);
    EXPECT_EQ(describe(m), (std::vector<std::string>{"0-2f/30:a,x,b", "40-4f/10:c"}));
    EXPECT_EQ(describe(bridge), "0-2f/30:a,x,b");
    EXPECT_EQ(m.get_used_size(), 0x40u);
}

TEST(Memory, CopiesAreIndependent) {
    memory<symbol> m;
    m.insert(sym("a", 0, 0x10));
    memory<symbol> copy = m;
    m.insert(sym("b", 0x10, 0x10));
    // The second insert widened the block in the original, so a block shared between the two would
    // show 0-1f here.
    EXPECT_EQ(describe(copy), (std::vector<std::string>{"0-f/10:a"}));
    EXPECT_EQ(copy.get_used_size(), 0x10u);
    EXPECT_EQ(describe(m), (std::vector<std::string>{"0-1f/20:a,b"}));
}

}  // namespace
