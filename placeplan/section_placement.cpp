/*
 * Picks up to three configured sections out of the listing lines and turns them into placement
 * text. Each line passes a cheap filter, then the pattern, and a match goes on to `add_block`,
 * which collects text in `blocks_`. `finish` has to come after the last line, because it writes
 * that text and ends the program if a needed section was not seen.
 */
#include "placeplan/section_placement.h"

#include "common/fatal.h"
#include "placeplan/number_text.h"
#include "placeplan/section_line_filter.h"

namespace placeplan {

// Both arguments are kept as references and must outlive this object. In ".text PROGBITS 00400000
// 001000 0005a0" the groups are the name, the address 00400000 and the size 0005a0; the offset
// between them is not captured.
section_placement::section_placement(const config& cfg, const model_data_group& group)
    : cfg_(cfg),
      group_(group),
      // The size is read in full: sizes of 16 MiB and more have more than six digits.
      line_pattern_(
          "^(?:(?:.*?(\\.\\S+).*)|(?:.*))([A-Fa-f0-9]{8})[\\t ]+[A-Fa-f0-9]+[\\t ]+"
          "([A-Fa-f0-9]{6,})") {}

void section_placement::take(std::string_view line) {
    if (!may_be_section_line(line) || !line_pattern_.matches(line, match_)) {
        return;
    }
    add_block(match_.str(1), match_.str(2), match_.str(3));
}

void section_placement::add_block(std::string_view name, std::string_view address,
                                  std::string_view size) {
    // The first section of a name wins and later ones are ignored. Testing this before the size is
    // converted keeps an oversized section of no interest from ending the program.
    const bool wanted = (!safety_written_ && name == cfg_.r1_chk_var_section) ||
                        (!no_checked_written_ && name == cfg_.r1_nchk_var_section) ||
                        (!program_written_ && name == cfg_.r1_fn_section);
    if (!wanted) {
        return;
    }
    const std::optional<std::string> bytes = decimal_of_hex(size);
    if (!bytes) {
        tools::fatal("Error : size " + std::string(size) + " of section " + std::string(name) +
                     " in .elf does not fit in 64 bits");
    }
    // Address 00400000 with size 0005a0 gives "= 0x400000 ~ 1440" in the program block.
    const std::string at = "= 0x" + hex_without_leading_zeros(address);
    if (!safety_written_ && name == cfg_.r1_chk_var_section) {
        blocks_ += "\n# Give to Vantor available space in data memory\n# Safety data\n";
        blocks_ += at + " " + cfg_.struct_safety_variables_array + "\n";
        // No separator is needed before the member list, since it brings its own leading blank.
        blocks_ += at + " ~ " + *bytes + " %variables_with_size " +
                   cfg_.struct_safety_variables_size + group_.safety_data() + "\n";
        safety_written_ = true;
    } else if (!no_checked_written_ && name == cfg_.r1_nchk_var_section) {
        blocks_ += "\n# No checked data\n";
        blocks_ += at + " ~ " + *bytes + " %variables" + group_.no_checked_data() + "\n";
        no_checked_written_ = true;
    } else {
        blocks_ += "\n# Give to Vantor available space in program memory\n";
        blocks_ += at + " ~ " + *bytes + " %other\n";
        program_written_ = true;
    }
}

void section_placement::finish(tools::output_file& out) {
    out.write(blocks_);
    if (!safety_written_) {
        tools::fatal("Error : section " + cfg_.r1_chk_var_section + " not found in .elf");
    }
    // With no members in the group, nothing has to be placed there, so the section may be absent.
    if (!no_checked_written_ && !group_.no_checked_data().empty()) {
        tools::fatal("Error : section " + cfg_.r1_nchk_var_section + " not found in .elf ");
    }
    if (!program_written_) {
        tools::fatal("Error : section " + cfg_.r1_fn_section + " not found in .elf ");
    }
}

}  // namespace placeplan
