/*
 * Turns MEMORY=LIMIT words into budgets and checks them against a pair of reports, giving one
 * result with a ready-made sentence per budget, in the order given. budget::parse reports bad
 * input by returning a message, while check_budgets ends the program when a report lacks the
 * memory asked for. A percentage is held in hundredths of a percent, so the pass decision uses
 * integers only; floating point serves just the share printed at the end of a line.
 */
#include "footprint-diff/budget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/fatal.h"

namespace footprint_diff {

namespace {

// False for empty text, which is how a missing number, as in "FLASH=" or "FLASH=%", gets rejected.
bool all_of_class(const std::string& text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        // The ctype tests are undefined for negative values, which a plain char can hold.
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string with_sign(std::int64_t v) {
    // Zero gets no sign, and to_string already writes the minus.
    return (v > 0 ? "+" : "") + std::to_string(v);
}

// "; the use is 95.00% of the 10000 bytes of FLASH": a figure as a share of the memory's
// length, two decimals.
std::string share_of(const std::string& what, std::int64_t value, const report::memory& m) {
    // Avoids dividing by zero below.
    if (m.length <= 0) {
        return "; " + m.name + " has a length of 0";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.2f%%",
                  static_cast<double>(value) * 100.0 / static_cast<double>(m.length));
    return "; the" + what + "is " + text + " of the " + std::to_string(m.length) + " bytes of " +
           m.name;
}

}  // namespace

// Fields of out are filled in as the word is read, so after an error it may be partly set. Since
// percent is never put back to false here, pass a fresh budget.
std::string budget::parse(kind what, const std::string& word, budget& out) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) {
        return "\"" + word + "\" is not MEMORY=LIMIT";
    }
    out.what = what;
    out.memory = upper(word.substr(0, equals));
    out.text = word.substr(equals + 1);
    // The message quotes the memory as typed, not the upper-case form.
    if (out.memory != "FLASH" && out.memory != "RAM" && out.memory != "BOOTLOADER") {
        return "unknown memory \"" + word.substr(0, equals) + "\" (FLASH, RAM or BOOTLOADER)";
    }
    std::string limit = out.text;
    if (!limit.empty() && limit.back() == '%') {
        limit.pop_back();
        const auto point = limit.find('.');
        const std::string whole = limit.substr(0, point);
        std::string fraction = point == std::string::npos ? "" : limit.substr(point + 1);
        // At most three digits before the point keeps the conversion small. A point needs digits
        // after it, so "90.%" is refused.
        if (!all_of_class(whole, isdigit) || whole.size() > 3 ||
            (point != std::string::npos &&
             (!all_of_class(fraction, isdigit) || fraction.size() > 2))) {
            return "\"" + out.text + "\" is not a percentage such as 90% or 87.5%";
        }
        // Padding to two digits makes the fraction hundredths: "87.5" gives "50", hence 8750, and
        // "90" gives "00", hence 9000.
        fraction.resize(2, '0');
        out.percent = true;
        out.hundredths = std::stoull(whole) * 100 + std::stoull(fraction);
        if (out.hundredths > 10000) {
            return "\"" + out.text + "\" is more than 100%";
        }
        return "";
    }
    // A bare "0x" is too short to count as hexadecimal and then fails the decimal digit test.
    const bool hex = limit.size() > 2 && limit[0] == '0' && (limit[1] == 'x' || limit[1] == 'X');
    const std::string digits = hex ? limit.substr(2) : limit;
    // The digit limits keep stoull from overflowing. Ten decimal digits can still exceed 32 bits,
    // which the check after the conversion catches.
    if (!all_of_class(digits, hex ? isxdigit : isdigit) || digits.size() > (hex ? 8u : 10u)) {
        return "\"" + out.text + "\" is not a byte count or a percentage";
    }
    out.bytes = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (out.bytes > 0xFFFFFFFFull) {
        return "\"" + out.text + "\" is more than 4294967295 bytes";
    }
    return "";
}

std::vector<budget_result> check_budgets(const std::vector<budget>& budgets,
                                         const report& old_report, const report& new_report,
                                         const comparison& compared) {
    std::vector<budget_result> results;
    for (const budget& b : budgets) {
        if (b.what == budget::kind::equal_replicas) {
            // Nothing to compare is no proof that the replicas agree: the budget fails, as
            // one on a memory that a report lacks would.
            if (compared.replicas.empty()) {
                // Each result points into the caller's budgets, so that vector must outlive the
                // results and stay unmodified.
                results.push_back({&b, 0, 0, false, 0,
                                   "replicas: the new report has no .R1_ or .R2_ section to "
                                   "compare"});
                continue;
            }
            std::string differing;
            std::int64_t count = 0;
            for (const replica_pair& p : compared.replicas) {
                if (!p.difference.empty()) {
                    // A section with no twin has a difference too, so it counts here.
                    ++count;
                    differing +=
                        (differing.empty() ? "" : "; ") + p.name + " (" + p.difference + ")";
                }
            }
            const std::string pairs = std::to_string(compared.replicas.size()) +
                                      (compared.replicas.size() == 1 ? " pair" : " pairs");
            // For replicas the value is the number of differing pairs, not bytes.
            results.push_back({&b, count, 0, count == 0, 0,
                               count == 0
                                   ? "replicas: " + pairs + " of .R1_ and .R2_ sections alike"
                                   : "replicas: " + std::to_string(count) + " of " + pairs +
                                         " differ: " + differing});
            continue;
        }
        const report::memory* now = new_report.find_memory(b.memory);
        const report::memory* before = old_report.find_memory(b.memory);
        // Both reports need the memory, even for a use budget that reads only the new one.
        if (now == nullptr || before == nullptr) {
            tools::fatal("Error : " + (now == nullptr ? new_report.path : old_report.path) +
                         " has no memory " + b.memory);
        }
        budget_result r{&b, 0, 0, false, now->length, ""};
        r.value = b.what == budget::kind::use ? now->used : now->used - before->used;
        // value <= hundredths x length / 10000, in integers: value x 10000 <= hundredths x
        // length; both sides stay far below 2^63 (value and length below 2^33).
        if (b.percent) {
            // Shrinking gives a negative growth, hence the signed cast.
            r.passed = r.value * 10000 <= static_cast<std::int64_t>(b.hundredths) * now->length;
            // Rounding down agrees with the test above: 50% of 1001 bytes gives 500, where 500
            // passes and 501 fails.
            r.limit_bytes = static_cast<std::int64_t>(b.hundredths) * now->length / 10000;
        } else {
            r.passed = r.value <= static_cast<std::int64_t>(b.bytes);
            r.limit_bytes = static_cast<std::int64_t>(b.bytes);
        }
        // The limit as given, and in bytes where it was not given as a decimal byte count.
        std::string limit = b.percent ? b.text + " of " + std::to_string(now->length) + " bytes"
                                      : b.text + " bytes";
        // A limit of 0x100 reads "0x100 bytes (256 bytes)".
        if (b.percent || b.text != std::to_string(b.bytes)) {
            limit += " (" + std::to_string(r.limit_bytes) + " bytes)";
        }
        const std::int64_t margin = r.limit_bytes - r.value;
        // The spaces on both sides are needed here and in share_of, which joins the word without
        // adding its own.
        const std::string what = b.what == budget::kind::use ? " use " : " growth ";
        const std::string figure =
            b.what == budget::kind::use ? std::to_string(r.value) : with_sign(r.value);
        r.line = b.memory + what + figure + " bytes " + (r.passed ? "within" : "over") +
                 " the budget of " + limit + ": " +
                 (margin >= 0 ? std::to_string(margin) + " bytes of headroom"
                              : std::to_string(-margin) + " bytes over") +
                 share_of(what, r.value, *now);
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace footprint_diff
