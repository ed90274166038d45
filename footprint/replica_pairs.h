#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "footprint/analysis_result.h"

namespace footprint {

// Replica 1 and replica 2 hold the same code and data: each .R1_<rest> section of the
// naming convention paired with its .R2_<rest> section, with what tells them apart.
class replica_pairs {
  public:
    struct side {
        const section* element;
        std::uint32_t size;
        std::uint32_t used;
        std::int64_t symbol_count;  // distinct symbols
    };
    struct pair {
        std::string name;  // <rest>, such as CHK_VAR
        std::optional<side> replica_1;
        std::optional<side> replica_2;
        // "size", "used", "symbol_count", or "missing" when one side has no section.
        std::vector<std::string> differences;
    };

    explicit replica_pairs(const analysis_result& analysis);

    // In the order of the first section of each pair in the report.
    const std::vector<pair>& pairs() const { return pairs_; }

  private:
    std::vector<pair> pairs_;
};

}  // namespace footprint
