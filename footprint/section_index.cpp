#include "footprint/section_index.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace footprint {

section_index::section_index(const section_set& sections) {
    order_.reserve(sections.size());
    starts_.reserve(sections.size());
    reach_.reserve(sections.size());
    std::int64_t reach = INT64_MIN;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        order_.push_back(it);
        starts_.push_back(it->get_start_physical_address());
        reach = std::max(reach, it->get_extent_end());
        reach_.push_back(reach);
    }
}

std::size_t section_index::find_position(const memory_area& area) const {
    const std::int64_t start = area.get_start_physical_address();
    const std::int64_t needed =
        std::max(area.get_start_physical_address(), area.get_end_physical_address());
    // Sections [0, started) begin at or before the area.
    const auto started = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin());
    const auto reaching = static_cast<std::size_t>(
        std::lower_bound(reach_.begin(), reach_.end(), needed) - reach_.begin());
    return reaching < started ? reaching : order_.size();
}

const section* section_index::find_container(const memory_area& area) const {
    const std::size_t position = find_position(area);
    return position < order_.size() ? &*order_[position] : nullptr;
}

template <class F>
const section* section_index::update(section_set& sections, std::size_t position, F&& change) {
    const auto it = order_[position];
    const auto next = std::next(it);
    auto node = sections.extract(it);
    change(node.value());
    order_[position] = sections.insert(next, std::move(node));
    return &*order_[position];
}

const section* section_index::place(section_set& sections, const symbol& s) {
    const std::size_t position = find_position(s);
    if (position == order_.size()) {
        return nullptr;
    }
    return update(sections, position, [&](section& container) { container.try_insert(s); });
}

section_index::placement section_index::place(section_set& sections, symbol_set::node_type node) {
    const std::size_t position = find_position(node.value());
    if (position == order_.size()) {
        return {nullptr, std::move(node)};
    }
    placement result;
    result.container = update(sections, position, [&](section& container) {
        // The section contains the symbol: it takes the node.
        container.try_insert(std::move(node));
    });
    return result;
}

}  // namespace footprint
