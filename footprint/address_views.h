#pragma once

#include <cstdint>

#include "footprint/memory_area.h"

namespace footprint {

// The cached KSEG0 and uncached KSEG1 views of a range that gives its physical start and end
// (get_start_physical_address, get_end_physical_address).
template <class Range>
class address_views {
  public:
    std::uint32_t get_start_kseg0_address() const {
        return range().get_start_physical_address() | memory_area::kseg0_bits;
    }
    std::uint32_t get_end_kseg0_address() const {
        return range().get_end_physical_address() | memory_area::kseg0_bits;
    }
    std::uint32_t get_start_kseg1_address() const {
        return range().get_start_physical_address() | memory_area::kseg1_bits;
    }

  private:
    const Range& range() const { return static_cast<const Range&>(*this); }
};

}  // namespace footprint
