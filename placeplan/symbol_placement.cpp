/*
 * Matches each listing line against the layout of a readelf symbol entry and turns selected
 * symbols into placement lines. Constants, size and shared lines go to the output at once, in
 * listing order, while pointer lines are collected and written by `finish`. The two required
 * symbols are checked only there, so `finish` must follow the last `take`.
 */
#include "placeplan/symbol_placement.h"

#include "common/fatal.h"
#include "placeplan/number_text.h"

namespace placeplan {

namespace {

tools::regex user_pattern(const std::string& pattern, tools::regex::mode mode) {
    std::optional<tools::regex> compiled = tools::try_compile(pattern, mode);
    if (!compiled) {
        tools::fail(stderr, "An regex_error happened while setting the input regex " + pattern +
                                "\nit seems to be a wrong expression\n");
    }
    return std::move(*compiled);
}

}  // namespace

// After value and size, the three upper-case words are type, binding and visibility, followed by
// the section index and a name that may be empty. Both arguments are kept as references and must
// outlive this object.
symbol_placement::symbol_placement(const config& cfg, const model_data_group& group)
    : cfg_(cfg),
      group_(group),
      // readelf writes sizes from 100000 up in hexadecimal, and entry numbers from 100000 up
      // without a blank before them.
      line_pattern_(
          "^[\\t ]*\\d+:[\\t ]+([[:xdigit:]]+)[\\t ]+(\\d+|0x[[:xdigit:]]+)"
          "(?:[\\t ]+[A-Z]+){3}[\\t ]+[A-Z0-9]+[\\t ]+(\\S*)\\s*$") {
    // An unset option leaves its pattern empty, which turns the rule off. The shared pattern has
    // to cover the whole name, whereas the pointer pattern may match a part of it.
    if (cfg.symbol_regex_defined) {
        shared_pattern_.emplace(user_pattern(cfg.symbol_regex, tools::regex::mode::whole));
    }
    if (cfg.symbol_ptr_regex_defined) {
        pointer_pattern_.emplace(user_pattern(cfg.symbol_ptr_regex, tools::regex::mode::search));
    }
}

void symbol_placement::announce() const {
    if (shared_pattern_) {
        tools::print(stdout, "Regex used to match shared symbols : \n\t" + cfg_.symbol_regex +
                                 "\nShared symbols : \n");
    }
}

void symbol_placement::take(std::string_view line, tools::output_file& out) {
    if (!line_pattern_.matches(line, line_match_)) {
        return;
    }
    const std::string_view value = line_match_.str(1);
    const std::string_view size = line_match_.str(2);
    const std::string_view name = line_match_.str(3);

    // The first rule that applies takes the line, so a name that fits both configured patterns is
    // listed as shared only. Once the constants line is written, a second entry of that name falls
    // through to the later rules.
    if (!constants_written_ && name == cfg_.struct_global_constants) {
        // A listed size of 0x186a0 is written as 100000; the address is copied as listed, with its
        // leading zeros.
        const std::optional<std::string> decimal = decimal_size(size);
        if (!decimal) {
            tools::fatal("Error : size " + std::string(size) + " of the symbol " +
                         std::string(name) + " in .elf file does not fit in 64 bits");
        }
        std::string text = "= 0x";
        text.append(value).append(" ~ ").append(*decimal).append(" %constants");
        text.append(group_.constants()).append("\n");
        out.write(text);
        constants_written_ = true;
        return;
    }
    if (!size_written_ && name == cfg_.struct_safety_variables_size) {
        std::string text = "= 0x";
        text.append(value).append(" ").append(name).append("\n");
        out.write(text);
        size_written_ = true;
        return;
    }
    if (shared_pattern_ && shared_pattern_->matches(name)) {
        std::string text = "= 0x";
        text.append(value).append(" ").append(name).append("\n");
        out.write(text);
        std::string shown = "\t0x";
        shown.append(value).append(" | ").append(name).append("\n");
        tools::print(stdout, shown);
        shared_found_ = true;
        return;
    }
    if (pointer_pattern_ && pointer_pattern_->matches(name, pointer_match_)) {
        // Group 1 of the configured pattern names the pointed symbol: with "(.*)_ptr", a symbol
        // buf_ptr at 00410020 gives "= 0x00410020 * buf". The lines are held back because shared
        // symbols may still follow in the listing.
        pointer_block_.append(" # from c defined symbol ").append(name).append("\n= 0x");
        pointer_block_.append(value).append(" * ").append(pointer_match_.str(1)).append("\n");
        std::string shown = "\t0x";
        shown.append(value).append("*| ").append(name).append("\n");
        tools::print(stdout, shown);
    }
}

void symbol_placement::finish(tools::output_file& out) {
    // The heading is written whenever the pattern is configured, even if no symbol matched it.
    if (pointer_pattern_) {
        out.write("\n# Symbol acceded by pointed value\n");
        out.write(pointer_block_);
    }
    // Finding no shared symbol is only a warning. Flushing stdout first keeps the announced list
    // ahead of it when both streams go to the same place.
    if (shared_pattern_ && !shared_found_) {
        std::fflush(stdout);
        tools::print(stderr, "Warning : Didn't get any match in the .elf symbol search\n");
    }
    if (!constants_written_) {
        tools::fatal("Error : Didn't find the symbol " + cfg_.struct_global_constants +
                     " in .elf file");
    }
    if (!size_written_) {
        tools::fatal("Error : Didn't find the symbol " + cfg_.struct_safety_variables_size +
                     " in .elf file");
    }
}

}  // namespace placeplan
