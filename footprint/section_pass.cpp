#include "footprint/section_pass.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "footprint/listing_number.h"

namespace footprint {

namespace {

// Name, address and size of a section header line. The size takes every digit of its field,
// so that sections of 16 MiB and more keep their real size.
const char* const section_line =
    "^(?:(?:.*?(\\.\\S+).*)|(?:.*))([A-Fa-f0-9]{8})[\\t ]+[A-Fa-f0-9]+[\\t ]+([A-Fa-f0-9]{6,})";

bool is_hex_digit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The whole hexadecimal field around `digits`: the pattern takes eight digits of the address
// field, which in a 64-bit listing is longer.
std::string_view whole_field(std::string_view line, std::string_view digits) {
    std::size_t first = static_cast<std::size_t>(digits.data() - line.data());
    std::size_t last = first + digits.size();
    while (first > 0 && is_hex_digit(line[first - 1])) {
        --first;
    }
    while (last < line.size() && is_hex_digit(line[last])) {
        ++last;
    }
    return line.substr(first, last - first);
}

pass_failure beyond_32_bits(const char* what, std::string_view digits, std::string_view name,
                            const std::string& command) {
    return {stderr,
            footprint::beyond_32_bits(what, "0x" + std::string(digits), "section", name, command)};
}

}  // namespace

section_pass::section_pass(const config& cfg)
    : cfg_(cfg),
      line_pattern_(section_line),
      non_app_(tools::try_compile(cfg.non_app_section_regex, tools::regex::mode::whole)),
      flash_(cfg.flash_range()),
      ram_(cfg.ram_range()) {
    if (!non_app_) {
        early_ = pass_failure{stderr, "An exception happened while setting the input regex " +
                                          cfg.non_app_section_regex +
                                          "\nit seems to be a wrong expression\n"};
    } else if (non_app_->matches(cfg.free_flash_section, match_)) {
        // "secton", and "flash ram" for the RAM section, are the messages as users know them.
        early_ = pass_failure{stderr, "ERROR : Free flash section match non app secton regex\n"};
    } else if (non_app_->matches(cfg.free_ram_section, match_)) {
        early_ = pass_failure{stderr, "ERROR : Free flash ram match non app secton regex\n"};
    }
}

std::optional<pass_failure> section_pass::read_line(std::string_view line,
                                                    const std::string& command) {
    if (!line_pattern_.matches(line, match_)) {
        return std::nullopt;
    }
    matched_ = true;
    const std::string name(match_.str(1));
    const std::string_view address_text = whole_field(line, match_.str(2));
    std::uint32_t address = 0;
    if (!read_listing_hex(address_text, address)) {
        return beyond_32_bits("Address", address_text, name, command);
    }
    std::uint32_t size = 0;
    if (!read_listing_hex(match_.str(3), size)) {
        return beyond_32_bits("Size", match_.str(3), name, command);
    }
    section s(name, address);
    s.set_size(size);

    // The free-space sections are checked against their memory and marked first, on the
    // section itself: a name that also fits the analysed sections goes on marked.
    struct free_space {
        const std::string& name;
        const memory_area& range;
        element_source source;
        const char* outside;
    };
    const free_space free_spaces[] = {
        // Printed without a line end, as it has always been: scripts that read the console
        // may rely on it, so it stays.
        {cfg_.free_flash_section, flash_, element_source::flash,
         "ERROR : Inconsistency in free flash section location"},
        {cfg_.free_ram_section, ram_, element_source::ram,
         "ERROR : Inconsistency in free ram section location\n"},
    };
    for (const free_space& f : free_spaces) {
        if (name != f.name) {
            continue;
        }
        if (!f.range.contains(s)) {
            return pass_failure{stderr, f.outside};
        }
        s.set_source(f.source);
        s.set_is_empty_area(true);
        sections_.push_back(s);
    }
    if (s.follows_convention() || non_app_->matches(name, match_)) {
        if (flash_.contains(s)) {
            s.set_source(element_source::flash);
        } else if (ram_.contains(s)) {
            s.set_source(element_source::ram);
        }
        sections_.push_back(std::move(s));
    }
    return std::nullopt;
}

std::vector<section> section_pass::take_sections() {
    std::vector<section> sorted = std::move(sections_);
    sort_sections(sorted);
    return sorted;
}

std::optional<pass_failure> section_pass::end(const std::string& command) const {
    if (!matched_) {
        return pass_failure{
            stderr, "ERROR : Didn't get any match in the .elf section search with command " +
                        command + "\n"};
    }
    return std::nullopt;
}

}  // namespace footprint
