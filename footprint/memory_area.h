#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace footprint {

// A named range of target addresses: the configuration's FLASH, RAM and bootloader ranges.
// Only physical addresses are stored (the three top bits cleared); the cached KSEG0 and
// uncached KSEG1 views are derived on request.
//
// As a container its end is taken as the signed 64-bit value start + size - 1 (see
// get_extent_end), so that nothing wraps at the top of the address space: an empty range at
// physical 0 ends at -1, not at 0xFFFFFFFF.
class memory_area {
  public:
    memory_area() = default;
    memory_area(const std::string& name, std::uint32_t start)
        : name_(name), start_(start & physical_mask), end_(start_), extent_end_(start_) {}

    const std::string& get_name() const { return name_; }

    std::uint32_t get_start_physical_address() const { return start_; }
    std::uint32_t get_end_physical_address() const { return end_; }
    std::uint32_t get_start_kseg0_address() const { return start_ | kseg0_bits; }
    std::uint32_t get_end_kseg0_address() const { return end_ | kseg0_bits; }
    std::uint32_t get_start_kseg1_address() const { return start_ | kseg1_bits; }

    std::uint32_t get_size() const { return size_; }
    bool is_size_set() const { return size_set_; }
    void set_size(std::uint32_t size) {
        size_ = size;
        end_ = start_ + size - 1;
        size_set_ = true;
        extent_end_ = static_cast<std::int64_t>(start_) + size - 1;
    }

    // The last byte as a signed 64-bit value: start + size - 1 once a size is set (so
    // start - 1 for an empty range), the start otherwise.
    std::int64_t get_extent_end() const { return extent_end_; }

    // True when `area` (anything with physical addresses) lies within this range. This range
    // ends at its extent end; the tested area keeps its stored 32-bit end, so an empty area at
    // physical 0 (end 0xFFFFFFFF) lies within no range.
    template <class A>
    bool contains(const A& area) const {
        const std::uint32_t start = area.get_start_physical_address();
        const std::uint32_t end = area.get_end_physical_address();
        return start >= start_ &&
               get_extent_end() >= static_cast<std::int64_t>(std::max(start, end));
    }

    static constexpr std::uint32_t physical_mask = 0x1FFFFFFFu;
    static constexpr std::uint32_t kseg0_bits = 0x80000000u;
    static constexpr std::uint32_t kseg1_bits = 0xA0000000u;

  private:
    std::string name_;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
    std::int64_t extent_end_ = 0;
    std::uint32_t size_ = 0;
    bool size_set_ = false;
};

}  // namespace footprint
