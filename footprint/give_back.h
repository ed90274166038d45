#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace footprint {

// Gives the whole pages of the elements [first, last) back to the system, for a list of
// millions that is consumed part by part: what was merged or placed from it is not read
// again, and the list it goes into grows as this one shrinks. What is given back reads as
// zeros afterwards; the list is still freed as usual.
template <class T>
void give_back(const T* first, const T* last) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(first) + page - 1) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(last) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

}  // namespace footprint
