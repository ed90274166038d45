/*
 * Maps addresses to the compile units they came from: one walk over the image's DWARF entries,
 * then binary searches. The constructor has read() collect code ranges, variable ranges and
 * variable starts, each tagged with its unit's index in files_, and afterwards sorts and trims
 * them. file_of() depends on that tidying, so entries added later would need it again. Addresses
 * are cut to their physical part as they are collected, so a query must be physical too.
 */
#include "footprint/debug_sources.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "footprint/memory_area.h"

namespace footprint {

namespace {

std::uint32_t physical(Dwarf_Addr address) {
    return static_cast<std::uint32_t>(address) & memory_area::physical_mask;
}

// The address of a variable placed at a fixed address (a location of one DW_OP_addr).
std::optional<Dwarf_Addr> fixed_address(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    if (dwarf_attr(die, DW_AT_location, &attribute) == nullptr) {
        return std::nullopt;
    }
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    // Register, frame-relative and computed locations have another operation or more than one, so
    // variables on the stack are left out.
    if (dwarf_getlocation(&attribute, &ops, &count) != 0 || count != 1 ||
        ops[0].atom != DW_OP_addr) {
        return std::nullopt;
    }
    return ops[0].number;
}

// The bytes of a variable's type; 1 when the debug information does not tell.
std::uint64_t size_of_variable(Dwarf_Die* die) {
    Dwarf_Attribute attribute;
    Dwarf_Die type;
    Dwarf_Word size = 0;
    // Integrating follows DW_AT_specification and DW_AT_abstract_origin, so a definition whose
    // type stands only on its declaration still gets a size.
    if (dwarf_attr_integrate(die, DW_AT_type, &attribute) == nullptr ||
        dwarf_formref_die(&attribute, &type) == nullptr ||
        dwarf_aggregate_size(&type, &size) != 0 || size == 0) {
        return 1;
    }
    return size;
}

// Sorted by start; where ranges overlap, the one that starts first keeps the bytes, and
// neighbours of one file become one range.
void make_disjoint(auto& ranges) {
    // Stable, so that among ranges with equal starts the one read first keeps the bytes.
    std::stable_sort(ranges.begin(), ranges.end());
    std::decay_t<decltype(ranges)> disjoint;
    for (auto r : ranges) {
        // With [0x100, 0x180) kept, [0x140, 0x1a0) shrinks to [0x180, 0x1a0), while [0x120, 0x140)
        // becomes [0x180, 0x140) and is dropped below as empty.
        if (!disjoint.empty() && r.start < disjoint.back().end) {
            r.start = disjoint.back().end;
        }
        if (r.start >= r.end) {
            continue;
        }
        if (!disjoint.empty() && disjoint.back().end == r.start && disjoint.back().file == r.file) {
            disjoint.back().end = r.end;
        } else {
            disjoint.push_back(r);
        }
    }
    ranges = std::move(disjoint);
}

}  // namespace

debug_sources::debug_sources(const std::string& path) {
    // Not blocking: an image given as a pipe has been read by readelf already.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        note_ = "the image could not be opened as a file to read its debug information";
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    read(fd);
    ::close(fd);
    make_disjoint(code_);
    make_disjoint(variables_);
    // Pairs sort by address, then by unit index, so the erase keeps the earliest unit for an
    // address that several units name.
    std::sort(variable_starts_.begin(), variable_starts_.end());
    variable_starts_.erase(
        std::unique(variable_starts_.begin(), variable_starts_.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        variable_starts_.end());
    if (files_.empty() && note_.empty()) {
        note_ = "the image has no debug information";
    }
}

void debug_sources::read(int fd) {
    Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
    if (dwarf == nullptr) {
        return;
    }
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    std::size_t header_size = 0;
    // The result is 0 for a unit, 1 at the end and -1 on an error; the last two both stop the
    // walk, and the units read so far stay.
    while (dwarf_nextcu(dwarf, offset, &next, &header_size, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + header_size, &unit) != nullptr &&
            dwarf_tag(&unit) == DW_TAG_compile_unit) {
            const char* name = dwarf_diename(&unit);
            const std::size_t file = files_.size();
            files_.emplace_back(name != nullptr ? name : "(unnamed compile unit)");
            // Every entry of the unit, depth first, without recursion: the nesting of the
            // input decides the depth.
            std::vector<Dwarf_Die> pending{unit};
            while (!pending.empty()) {
                Dwarf_Die die = pending.back();
                pending.pop_back();
                Dwarf_Addr base = 0;
                Dwarf_Addr start = 0;
                Dwarf_Addr end = 0;
                for (ptrdiff_t at = 0; (at = dwarf_ranges(&die, at, &base, &start, &end)) > 0;) {
                    // Code the linker left out keeps the address 0 (or -1) in the debug
                    // information; nothing of the target is linked there.
                    if (end > start && start != 0 && start != ~Dwarf_Addr{0}) {
                        // The length is taken from the unmasked addresses and the end kept in 64
                        // bits, so a range that reaches the top of the 32-bit space does not wrap
                        // to 0.
                        const std::uint64_t first = physical(start);
                        code_.push_back({first, first + (end - start), file});
                    }
                }
                const int tag = dwarf_tag(&die);
                if (tag == DW_TAG_variable) {
                    const auto address = fixed_address(&die);
                    if (address && *address != 0) {
                        const std::uint32_t first = physical(*address);
                        // Kept apart from the range, which make_disjoint may trim or drop when
                        // variables overlap.
                        variable_starts_.emplace_back(first, file);
                        variables_.push_back({first, first + size_of_variable(&die), file});
                    }
                }
                Dwarf_Die child;
                if (dwarf_haschildren(&die) && dwarf_child(&die, &child) == 0) {
                    do {
                        pending.push_back(child);
                    } while (dwarf_siblingof(&child, &child) == 0);
                }
            }
        }
        offset = next;
    }
    // Ends the memory behind the names that dwarf_diename returned; files_ holds copies of them.
    dwarf_end(dwarf);
}

std::optional<std::size_t> debug_sources::lookup(const std::vector<range>& ranges,
                                                 std::uint32_t address) {
    // Finds the first range starting after the address; as none overlap, only the one before it
    // can hold the address. With [0x100, 0x180) and [0x200, 0x240), 0x17f steps back to the first
    // and matches, 0x180 steps back too but gives nothing.
    auto r = std::upper_bound(ranges.begin(), ranges.end(), range{address, 0, 0});
    if (r != ranges.begin() && address < (--r)->end) {
        return r->file;
    }
    return std::nullopt;
}

std::optional<std::size_t> debug_sources::file_of(std::uint32_t address) const {
    // Index 0 makes this the smallest pair for the address, so the search cannot pass over an
    // entry that starts there.
    const auto v = std::lower_bound(variable_starts_.begin(), variable_starts_.end(),
                                    std::make_pair(address, std::size_t{0}));
    if (v != variable_starts_.end() && v->first == address) {
        return v->second;
    }
    if (const auto file = lookup(variables_, address)) {
        return file;
    }
    return lookup(code_, address);
}

}  // namespace footprint
