#include "footprint/parse_output_mapping.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/regex.h"
#include "footprint/listing_number.h"
#include "footprint/mapping_line_filter.h"

namespace footprint {

namespace {

[[noreturn]] void beyond_32_bits(const char* what, std::string_view text, std::size_t line_number,
                                 const std::string& path) {
    tools::fail(stderr, std::string("Error : ") + what + " " + std::string(text) +
                            " does not fit in 32 bits, at line " + std::to_string(line_number) +
                            " of " + path + "\n");
}

}  // namespace

void parse_output_mapping(const std::string& path, symbol_list& symbols) {
    tools::line_reader reader;
    if (!reader.open(path)) {
        // The message names the configuration file's kind, not the output mapping: it has
        // always read so, and scripts may match it.
        tools::fail(stdout, "Couldn't open [input.map_gen] file, at " + path + "\n");
    }
    // The plain form, "^=[\t ]*(0x[[:xdigit:]]+)[\t ]+(\S*)$", is read by
    // mapping_line_filter::read_plain, which is that pattern written out: most lines are plain.
    const tools::regex sized("^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+~[\\t ]+(\\d+)[\\t ]+(\\S*)$");
    const tools::regex pointer("^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+\\*[\\t ]+(\\S*)$");
    tools::regex_match match;
    std::string_view line;
    std::size_t line_number = 0;
    while (reader.next(line)) {
        ++line_number;
        if (line.empty() || line.front() != '=') {
            continue;
        }
        enum { plain_form, sized_form, pointer_form } form;
        std::string_view address_text;
        std::string_view name;
        // Each pattern is tried only on lines it may match: most lines then meet none.
        if (mapping_line_filter::read_plain(line, address_text, name)) {
            form = plain_form;
        } else if (mapping_line_filter::may_be_sized(line) && sized.matches(line, match)) {
            form = sized_form;
        } else if (mapping_line_filter::may_be_pointer(line) && pointer.matches(line, match)) {
            form = pointer_form;
        } else {
            continue;
        }
        if (form != plain_form) {
            address_text = match.str(1);
            name = match.str(form == sized_form ? 3 : 2);
        }
        std::uint32_t address = 0;
        if (!read_listing_hex(address_text.substr(2), address)) {
            beyond_32_bits("address", address_text, line_number, path);
        }
        symbol s(symbols.names.add(name), address, element_source::output_mapping,
                 form == pointer_form);
        if (form == sized_form) {
            std::uint32_t size = 0;
            if (!read_listing_size(match.str(2), size)) {
                beyond_32_bits("size", match.str(2), line_number, path);
            }
            s.set_size(size);
        }
        symbols.symbols.push_back(s);
    }
    reader.close();
}

}  // namespace footprint
