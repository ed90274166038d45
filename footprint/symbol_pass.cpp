#include "footprint/symbol_pass.h"

#include <cstdint>
#include <cstdio>

#include "common/line_reader.h"
#include "footprint/listing_number.h"
#include "footprint/symbol_line.h"

namespace footprint {

namespace {

// Value, size, type and name of a symbol table line. readelf writes sizes from 100000 up in
// hexadecimal; those symbols are often the largest of the image, so both forms are read.
// Entry numbers take six columns: from entry 100000 on the line begins with the number
// itself, without a blank before it.
const char* const symbol_line_pattern =
    "^[\\t ]*\\d+:[\\t ]+([[:xdigit:]]+)[\\t ]+(\\d+|0x[[:xdigit:]]+)[\\t ]+([A-Z]+)(?:[\\t "
    "]+[A-Z]+){2}[\\t ]+[A-Z0-9]+[\\t ]+(\\S*)\\s*$";

pass_failure beyond_32_bits(const char* what, std::string_view text, std::string_view name,
                            const std::string& command) {
    return {stderr, footprint::beyond_32_bits(what, text, "symbol", name, command)};
}

}  // namespace

symbol_pass::symbol_pass(const config& cfg, std::span<const section> sections)
    : line_pattern_(symbol_line_pattern), index_(sections) {
    if (!cfg.symbol_regex_defined) {
        return;
    }
    selected_ = tools::try_compile(cfg.symbol_regex, tools::regex::mode::whole);
    if (!selected_) {
        early_ = pass_failure{stderr, "An exception happened while setting the symbol regex " +
                                          cfg.symbol_regex +
                                          "\nit seems to be a wrong regex expression\n"};
    }
}

std::optional<pass_failure> symbol_pass::read_lines(std::string_view lines,
                                                    const std::string& command, matcher& m,
                                                    listed_symbols& out) const {
    std::optional<pass_failure> failure;
    tools::for_each_line(lines, [&](std::string_view line) {
        if (failure) {
            return;
        }
        symbol_line::fields f;
        if (!symbol_line::read(line, f)) {
            if (!line_pattern_.matches(line, m.line)) {
                return;
            }
            f = {m.line.str(1), m.line.str(2), m.line.str(3), m.line.str(4)};
        }
        const std::string_view name = f.name;
        std::uint32_t value = 0;
        if (!read_listing_hex(f.value, value)) {
            failure = beyond_32_bits("Value", f.value, name, command);
            return;
        }
        std::uint32_t size = 0;
        if (!read_listing_size(f.size, size)) {
            failure = beyond_32_bits("Size", f.size, name, command);
            return;
        }
        // A section's own symbol (type SECTION, listed with the section's name by newer
        // readelf) is the section, not an element inside it: skipped like a nameless entry.
        if (name.empty() || f.type == "SECTION") {
            return;
        }
        // Kept when inside a recorded section or selected; the cheaper test goes first, on
        // the range alone, so that a symbol left out costs no copy of its name.
        const std::uint32_t start = value & memory_area::physical_mask;
        if (index_.find_position(start, start + size - 1) == index_.size() &&
            !(selected_ && selected_->matches(name, m.name))) {
            return;
        }
        out.kept.push_back({listed_symbol::key_of(start, size), out.names.add(name)});
    });
    return failure;
}

std::optional<pass_failure> symbol_pass::end(bool any_kept) {
    if (!any_kept) {
        return pass_failure{stderr, "ERROR : Didn't find any symbol in .elf file\n"};
    }
    return std::nullopt;
}

}  // namespace footprint
