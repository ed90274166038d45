#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace footprint {

// An array of elements whose places are filled later, each once, on several threads: the
// memory is taken without being written, so that no thread writes it all first (a million
// symbols would be 32 MB written twice) and each thread touches only its own places.
template <class T>
class element_array {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    element_array() = default;
    explicit element_array(std::size_t size)
        : data_(size > 0 ? std::allocator<T>().allocate(size) : nullptr), size_(size) {
        // A large array is taken in huge pages where the system lets a program ask for
        // them: a million symbols fault in 30 pages instead of 16,000 (a hint, nothing more).
        constexpr std::size_t huge = std::size_t{2} << 20;
        const std::size_t bytes = size * sizeof(T);
        if (bytes >= 4 * huge) {
            const auto first = (reinterpret_cast<std::uintptr_t>(data_) + huge - 1) & ~(huge - 1);
            const auto last = (reinterpret_cast<std::uintptr_t>(data_) + bytes) & ~(huge - 1);
            if (last > first) {
                ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
            }
        }
    }
    element_array(element_array&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    element_array& operator=(element_array&& other) noexcept {
        element_array gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    element_array(const element_array&) = delete;
    element_array& operator=(const element_array&) = delete;
    ~element_array() {
        if (data_ != nullptr) {
            std::allocator<T>().deallocate(data_, size_);
        }
    }

    // Fills place `i`; every place is filled before the array is read.
    void put(std::size_t i, const T& value) { std::construct_at(data_ + i, value); }

    std::span<const T> view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace footprint
