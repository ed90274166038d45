#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace footprint::reference {

// The reference of the tests: the named range of target addresses of the model, the
// base of its sections, symbols and blocks. Only physical addresses are stored (the three
// top bits cleared); the cached KSEG0 and uncached KSEG1 views are derived on request.
//
// Wherever an area acts as a container, a block or a sort key its end is taken as the
// signed 64-bit value start + size - 1 (see get_extent_end), so that nothing wraps at the
// top of the address space: an empty area at physical 0 ends at -1, not at 0xFFFFFFFF.
class memory_area {
  public:
    memory_area();
    memory_area(const std::string& name, const std::uint32_t& start);
    memory_area(const memory_area&) = default;
    memory_area(memory_area&&) noexcept = default;
    memory_area& operator=(const memory_area&) = default;
    memory_area& operator=(memory_area&&) noexcept = default;

    const std::string& get_name() const { return name_; }
    const std::string& get_source() const;
    void set_source(const std::string& source);

    std::uint32_t get_start_physical_address() const { return start_; }
    std::uint32_t get_end_physical_address() const { return end_; }
    std::uint32_t get_start_kseg0_address() const { return start_ | kseg0_bits; }
    std::uint32_t get_end_kseg0_address() const { return end_ | kseg0_bits; }
    std::uint32_t get_start_kseg1_address() const { return start_ | kseg1_bits; }
    std::uint32_t get_end_kseg1_address() const { return end_ | kseg1_bits; }

    std::uint32_t get_size() const { return size_; }
    bool is_size_set() const { return size_set_; }

    void set_start_address(const std::uint32_t& address);
    void set_end_address(const std::uint32_t& address);
    void set_size(const std::uint32_t& size);

    void set_is_empty_area(bool flag) { empty_area_ = flag; }
    bool is_empty_area() const { return empty_area_; }

    // The last byte as a signed 64-bit value: start + size - 1 once a size is set (so
    // start - 1 for an empty area), the stored end otherwise.
    // A block keeps the exact highest end of its elements, even when its span is beyond
    // what the 32-bit size can hold.
    std::int64_t get_extent_end() const { return extent_end_; }

    // True when `area` lies within this range. This range ends at its extent end; the
    // tested area keeps its stored 32-bit end, so an empty area at physical 0 (end
    // 0xFFFFFFFF) lies within no range.
    template <class A>
    bool contains(const A& area) const {
        const std::uint32_t start = area.get_start_physical_address();
        const std::uint32_t end = area.get_end_physical_address();
        return start >= start_ &&
               get_extent_end() >= static_cast<std::int64_t>(std::max(start, end));
    }

    // The ordering of every ordered set of the analyser: by start, then the wider range
    // first, then by name, then by source.
    struct classcomp {
        // Probe for heterogeneous look-ups by start alone (lower_bound/upper_bound).
        struct start_key {
            std::int64_t start;
        };
        using is_transparent = void;

        bool operator()(const memory_area& a, const memory_area& b) const {
            if (a.start_ != b.start_) {
                return a.start_ < b.start_;
            }
            if (a.extent_end_ != b.extent_end_) {
                return a.extent_end_ > b.extent_end_;
            }
            return names_before(a, b);
        }
        bool operator()(const memory_area& a, start_key k) const { return a.start_ < k.start; }
        bool operator()(start_key k, const memory_area& a) const { return k.start < a.start_; }

      private:
        // By name, then by source, for areas of the same range.
        static bool names_before(const memory_area& a, const memory_area& b);
    };

    static constexpr std::uint32_t physical_mask = 0x1FFFFFFFu;
    static constexpr std::uint32_t kseg0_bits = 0x80000000u;
    static constexpr std::uint32_t kseg1_bits = 0xA0000000u;

  protected:
    // Sets the range of a block from its elements: `end` is taken as it is (no top bits
    // cleared), the size becomes end - start + 1 modulo 2^32 and is marked as set.
    void assign_extent(std::uint32_t start, std::int64_t end);

  private:
    // start + size - 1 once a size is set, the stored end otherwise.
    void update_extent();

    std::string name_;
    // Sources are a handful of fixed texts: they are held once each and referred to.
    const std::string* source_;
    std::int64_t extent_end_ = 0;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t size_ = 0;
    bool size_set_ = false;
    bool empty_area_ = false;
};

}  // namespace footprint::reference
