/*
 * Builds two sorted tables from an image's DWARF data, one of address ranges and one of variables,
 * and answers from them which compile unit an address belongs to. The constructor gathers the raw
 * entries through read(), then sorts and trims them; file_of() searches by halving and depends on
 * that order. Both tables refer to units by their index in files_.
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
    // More than one operation means an address still to be computed, and another operation means a
    // place such as a register or the stack; neither is a fixed address.
    if (dwarf_getlocation(&attribute, &ops, &count) != 0 || count != 1 ||
        ops[0].atom != DW_OP_addr) {
        return std::nullopt;
    }
    return ops[0].number;
}

}  // namespace

debug_sources::debug_sources(const std::string& path) {
    // Not blocking: an image given as a pipe has been read by readelf already.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    // Anything but a regular file, such as a pipe, is turned away with a note.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        note_ = "the image could not be opened as a file to read its debug information";
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    read(fd);
    ::close(fd);
    // Compares starts only; being stable, it lets the unit read first win among equal starts.
    std::stable_sort(ranges_.begin(), ranges_.end());
    // Where ranges overlap, the one that starts first keeps the bytes.
    std::vector<range> disjoint;
    // With 0x100 to 0x200 kept, a range 0x180 to 0x280 shrinks to 0x200 to 0x280, and one from
    // 0x180 to 0x1C0 becomes empty and is dropped.
    for (range r : ranges_) {
        if (!disjoint.empty() && r.start < disjoint.back().end) {
            r.start = disjoint.back().end;
        }
        if (r.start < r.end) {
            disjoint.push_back(r);
        }
    }
    ranges_ = std::move(disjoint);
    // Pairs sort by address, then by unit index, so of several variables at one address the one
    // from the earliest unit survives.
    std::sort(variables_.begin(), variables_.end());
    variables_.erase(std::unique(variables_.begin(), variables_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     variables_.end());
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
    // Zero means that another unit was found; the end of the data and an error both stop the loop.
    while (dwarf_nextcu(dwarf, offset, &next, &header_size, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + header_size, &unit) != nullptr &&
            dwarf_tag(&unit) == DW_TAG_compile_unit) {
            const char* name = dwarf_diename(&unit);
            const std::size_t file = files_.size();
            files_.emplace_back(name != nullptr ? name : "(unnamed compile unit)");
            Dwarf_Addr base = 0;
            Dwarf_Addr start = 0;
            Dwarf_Addr end = 0;
            // Each call returns the position to continue from, which must be passed back in; zero
            // or less ends the walk.
            for (ptrdiff_t at = 0; (at = dwarf_ranges(&unit, at, &base, &start, &end)) > 0;) {
                if (end > start) {
                    const std::uint64_t first = physical(start);
                    // The end is the masked start plus the length, in 64 bits, so it cannot wrap
                    // round to a value below the start.
                    ranges_.push_back({first, first + (end - start), file});
                }
            }
            Dwarf_Die child;
            // Looks at the unit's direct children only, so variables nested deeper, such as
            // statics inside functions, are not recorded.
            if (dwarf_child(&unit, &child) == 0) {
                do {
                    if (dwarf_tag(&child) == DW_TAG_variable) {
                        if (const auto address = fixed_address(&child)) {
                            variables_.emplace_back(physical(*address), file);
                        }
                    }
                } while (dwarf_siblingof(&child, &child) == 0);
            }
        }
        offset = next;
    }
    dwarf_end(dwarf);
}

// Expects a physical address, like those in the tables. A variable matches only at its first byte;
// other addresses are left to the ranges.
std::optional<std::size_t> debug_sources::file_of(std::uint32_t address) const {
    const auto v = std::lower_bound(variables_.begin(), variables_.end(),
                                    std::make_pair(address, std::size_t{0}));
    if (v != variables_.end() && v->first == address) {
        return v->second;
    }
    // Finds the first range starting after the address; as none overlap, only the one before it
    // can hold the address. With ranges 0x100 to 0x200 and 0x200 to 0x280, 0x1FF steps back to the
    // first and 0x200 to the second.
    auto r = std::upper_bound(ranges_.begin(), ranges_.end(), range{address, 0, 0});
    if (r != ranges_.begin() && address < (--r)->end) {
        return r->file;
    }
    return std::nullopt;
}

}  // namespace footprint
