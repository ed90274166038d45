/*
 * Keeps an address range consistent while its start, end or size changes. The three setters work
 * on 32-bit values that may wrap, so each ends in update_extent, which rebuilds the signed 64-bit
 * end used for ordering and containment; assign_extent takes that end directly. Source texts are
 * interned, so areas hold plain pointers that stay valid when areas are copied.
 */
#include "reference/memory_area.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace footprint::reference {

namespace {

const std::string* no_source() {
    static const std::string empty;
    return &empty;
}

// Every distinct source text, held once; node-based, so the pointers stay valid.
const std::string* intern(const std::string& source) {
    if (source.empty()) {
        return no_source();
    }
    static std::mutex guard;
    static std::set<std::string, std::less<>> texts;
    // Guards the insertion; callers read the text later without the lock, which works because
    // entries are not changed or erased.
    std::lock_guard<std::mutex> lock(guard);
    return &*texts.insert(source).first;
}

}  // namespace

memory_area::memory_area() : source_(no_source()) {}

memory_area::memory_area(const std::string& name, const std::uint32_t& start)
    : name_(name),
      source_(no_source()),
      extent_end_(start & physical_mask),
      start_(start & physical_mask),
      end_(start_) {}

const std::string& memory_area::get_source() const {
    return *source_;
}

void memory_area::set_source(const std::string& source) {
    source_ = intern(source);
}

void memory_area::set_start_address(const std::uint32_t& address) {
    start_ = address & physical_mask;
    // The end stays and the size follows: with end 0x10F, start 0x100 gives 0x10 bytes, while
    // start 0x200 leaves an empty area at the new start.
    if (end_ >= start_) {
        size_ = end_ - start_ + 1;
    } else {
        end_ = start_;
        size_ = 0;
        size_set_ = true;
    }
    update_extent();
}

void memory_area::set_end_address(const std::uint32_t& address) {
    end_ = address & physical_mask;
    size_ = end_ - start_ + 1;
    size_set_ = true;
    update_extent();
}

void memory_area::set_size(const std::uint32_t& size) {
    size_ = size;
    end_ = start_ + size - 1;
    size_set_ = true;
    update_extent();
}

void memory_area::update_extent() {
    extent_end_ = size_set_ ? static_cast<std::int64_t>(start_) + size_ - 1 : end_;
}

void memory_area::assign_extent(std::uint32_t start, std::int64_t end) {
    start_ = start;
    end_ = static_cast<std::uint32_t>(end);
    size_ = static_cast<std::uint32_t>(end - static_cast<std::int64_t>(start) + 1);
    size_set_ = true;
    extent_end_ = end;
}

bool memory_area::classcomp::names_before(const memory_area& a, const memory_area& b) {
    const int by_name = a.name_.compare(b.name_);
    if (by_name != 0) {
        return by_name < 0;
    }
    // Interned texts are equal exactly when their pointers are, so the texts are compared for
    // different sources alone.
    return a.source_ != b.source_ && *a.source_ < *b.source_;
}

}  // namespace footprint::reference
