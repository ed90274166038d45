#include "footprint/name_store.h"

#include <cstring>

namespace footprint {

std::string_view name_store::add(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > left_) {
        // A text longer than a chunk gets a chunk of its own size.
        const std::size_t size = text.size() > chunk_size ? text.size() : chunk_size;
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = chunks_.back().get();
        left_ = size;
    }
    char* const copy = free_;
    std::memcpy(copy, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return {copy, text.size()};
}

}  // namespace footprint
