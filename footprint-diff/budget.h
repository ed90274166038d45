#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "footprint-diff/comparison.h"
#include "footprint-diff/report.h"

namespace footprint_diff {

// A limit on one memory: its use in the new report (--max-use) or its growth over the old
// one (--max-growth), in bytes or in percent of the memory's length in the new report.
struct budget {
    // equal_replicas: every replica-1 section of NEW like its replica-2 twin
    // (--require-equal-replicas).
    enum class kind { use, growth, equal_replicas };
    kind what = kind::use;
    std::string memory;  // FLASH, RAM or BOOTLOADER
    std::string text;    // the limit as given, for the messages
    bool percent = false;
    std::uint64_t bytes = 0;       // the limit in bytes
    std::uint64_t hundredths = 0;  // the limit in hundredths of a percent

    // Reads "MEMORY=LIMIT": LIMIT is a byte count (decimal, or hexadecimal after 0x) or a
    // percentage with at most two decimals and a "%" (at most 100). Returns an empty
    // string when it is valid, else what is wrong.
    static std::string parse(kind what, const std::string& word, budget& out);
};

struct budget_result {
    const budget* limit;
    std::int64_t value;        // the use or the growth, in bytes
    std::int64_t limit_bytes;  // the limit in bytes, rounded down for a percentage
    bool passed;
    std::int64_t length;  // the memory's length in the new report; 0 for the replicas
    std::string line;     // the result as a sentence
};

// Checks each budget; a memory that a report lacks is an error (message, status 1).
std::vector<budget_result> check_budgets(const std::vector<budget>& budgets,
                                         const report& old_report, const report& new_report,
                                         const comparison& compared);

}  // namespace footprint_diff
