#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace footprint {

// Holds copies of many short texts side by side in large chunks, for as long as the store
// lives: a name costs its characters alone, with no allocation of its own.
class name_store {
  public:
    name_store() = default;
    name_store(const name_store&) = delete;
    name_store& operator=(const name_store&) = delete;
    // Moving keeps every text where it is: the views stay valid.
    name_store(name_store&&) noexcept = default;
    name_store& operator=(name_store&&) noexcept = default;

    // A copy of `text`, valid until the store is destroyed.
    std::string_view add(std::string_view text);

  private:
    // Small against the names of one part of the symbol listing (each part has a store of
    // its own, and the unused end of its last chunk is held for the whole run).
    static constexpr std::size_t chunk_size = std::size_t{64} << 10;

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;  // the unused part of the last chunk
    std::size_t left_ = 0;
};

}  // namespace footprint
