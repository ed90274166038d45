#include "bytetally/asm_size_counter.h"

namespace bytetally {

namespace {

using tools::regex;

// The smallest multiple of the written alignment not below `total`. Alignments are
// read in full; an alignment of 0 has no multiple and leaves the total as it is.
std::uint32_t align(std::uint32_t total, std::string_view digits) {
    std::uint64_t alignment = 0;
    for (char c : digits) {
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Saturate: any alignment this large is far beyond every total.
        alignment = alignment > (UINT64_MAX - digit) / 10 ? UINT64_MAX : alignment * 10 + digit;
    }
    if (alignment == 0 || total == 0) {
        return total;
    }
    std::uint64_t next =
        alignment >= total ? alignment : (total + alignment - 1) / alignment * alignment;
    // The running total is a 32-bit count and wraps like every other addition.
    return static_cast<std::uint32_t>(next);
}

}  // namespace

// The rules are the estimate the build has always used, faults included: a .word, .half or
// .byte line counts one item whatever the number of values; the "." before "ascii" matches
// any character; a string counts its escapes as written (a backslash and n count 2) and
// leaves out its last printf conversion.
asm_size_counter::asm_size_counter()
    : label_("^\\S+:$", regex::mode::whole),
      word_("^(\\t| )*\\.word.*$", regex::mode::whole),
      half_("^(\\t| )*\\.half.*$", regex::mode::whole),
      byte_("^(\\t| )*\\.byte.*$", regex::mode::whole),
      balign_("^(\\t| )*\\.balign(\\t| )+(\\d)+$"),
      instruction_("^(\\t| )*([a-z])(\\t| )*\\S+.*$", regex::mode::whole),
      ascii_conversion_("^(\\t| )*.ascii(\\t| )*\"(.*)(%#?[diuoxXfFeEgGaAcspn]\\S*)(\\s*.*)\"$"),
      ascii_("^(\\t| )*.ascii(\\t| )*\"(.*)\"$") {}

void asm_size_counter::add_line(std::string_view line) {
    if (label_.matches(line)) {
        return;
    }
    // Rules 2 to 5 need a "." and the instruction rule a lower-case letter right after the
    // leading blanks; skipping a rule that cannot match keeps the result and saves time.
    std::size_t first = line.find_first_not_of(" \t");
    char lead = first == std::string_view::npos ? '\0' : line[first];
    bool directive = lead == '.';
    bool lower = lead >= 'a' && lead <= 'z';
    if (directive && word_.matches(line)) {
        total_ += 4;
    } else if (directive && half_.matches(line)) {
        total_ += 2;
    } else if (directive && byte_.matches(line)) {
        total_ += 1;
    } else if (directive && balign_.matches(line)) {
        // The pattern's last group repeats a single digit; the alignment is the whole
        // digit run that ends the line.
        std::size_t digits = line.find_last_not_of("0123456789") + 1;
        total_ = align(total_, line.substr(digits));
    } else if (lower && instruction_.matches(line)) {
        total_ += 4;
    } else if (ascii_conversion_.matches(line, match_)) {
        total_ += static_cast<std::uint32_t>(match_.str(3).size() + match_.str(5).size());
    } else if (ascii_.matches(line, match_)) {
        total_ += static_cast<std::uint32_t>(match_.str(3).size());
    }
}

}  // namespace bytetally
