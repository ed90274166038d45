/*
 * Turns the command line into the fields of diff_options, all inside the constructor. The
 * program_arguments object holds the raw words and reports usage errors, while long_options steps
 * through those words and hands back each option's name and value. The loop must run to its end
 * before the operands are read, because the two report paths may stand before, between or after
 * the options. Whatever is wrong goes to usage_error, which ends the program, so the code after
 * such a call can count on a valid value.
 */
#include "footprint-diff/diff_options.h"

#include <cstdio>
#include <string_view>

#include "common/long_options.h"
#include "common/program_arguments.h"

namespace footprint_diff {

namespace {

constexpr const char* usage_text =
    "Usage : footprint-diff [OPTION]... OLD.json NEW.json\n"
    "Compares two reports of footprint -json (schema version 1 or 2): first the verdict,\n"
    "then the memories, and the sections, blocks, components, source files and symbols that\n"
    "changed, largest change first.\n"
    "  --max-use MEMORY=LIMIT     at most LIMIT used in NEW\n"
    "  --max-growth MEMORY=LIMIT  at most LIMIT more used in NEW than in OLD\n"
    "                             MEMORY: FLASH, RAM or BOOTLOADER; LIMIT: bytes (decimal or\n"
    "                             0x hexadecimal) or a percentage of the memory's length,\n"
    "                             such as 90% or 87.5%; each option may be repeated\n"
    "  --require-equal-replicas   a replica-1 section of NEW that differs from its\n"
    "                             replica-2 twin is a budget exceeded\n"
    "  --max-stack-growth LIMIT   for two JSON files of stackdepth (compared instead of\n"
    "                             reports): at most LIMIT more stack in NEW, bytes or a\n"
    "                             percentage of OLD's deepest figure\n"
    "  --top N                    list the N largest symbol changes (default 20)\n"
    "  --all                      list every symbol change and the unchanged rows\n"
    "  --markdown FILE            write the comparison to FILE as Markdown tables too\n"
    "  --json FILE                write the comparison to FILE as JSON\n"
    "  --help                     print this text\n"
    "  --version                  print the program's name and version\n"
    "Exit status: 0 within every budget, 2 when a budget is passed, 1 on an error.\n";

}  // namespace

diff_options::diff_options(int argc, const char* const* argv) {
    const tools::program_arguments args(
        argc, argv, "footprint-diff", [](std::string_view) { return std::string(usage_text); },
        tools::program_arguments::standard_options::among_options);
    tools::long_options words(
        args.words(), [&](const std::string& name) { args.usage_error(name + " needs a value"); });
    while (words.next()) {
        const std::string& word = words.name();
        const bool has_value = words.has_value();
        const auto take_value = [&]() { return words.value(); };
        args.answer_standard_option(word);
        if (word == "--max-use" || word == "--max-growth") {
            budget b;
            // A new budget is parsed for each occurrence, so repeated options add up in the order
            // given. The text that comes back is the problem, and empty means that b was filled
            // in.
            const std::string problem = budget::parse(
                word == "--max-use" ? budget::kind::use : budget::kind::growth, take_value(), b);
            if (!problem.empty()) {
                args.usage_error(word + ": " + problem);
            }
            budgets.push_back(b);
        } else if (word == "--max-stack-growth") {
            // There is one stack budget, not a list: a repeated option parses into the same
            // member.
            const std::string problem = stack_growth_budget::parse(take_value(), stack_growth);
            if (!problem.empty()) {
                args.usage_error(word + ": " + problem);
            }
        } else if (word == "--top") {
            const std::string n = take_value();
            // The tests run from left to right, so std::stoul sees one to nine digits and cannot
            // throw: 999999999 still fits an unsigned long of 32 bits. "007" is taken as 7; "0" is
            // refused because a top of 0 means every symbol.
            if (n.empty() || n.size() > 9 ||
                n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0) {
                args.usage_error("--top: \"" + n + "\" is not a positive number");
            }
            top = std::stoul(n);
        } else if (word == "--all" && !has_value) {
            // The order of options matters here: "--all --top 5" ends with top 5 and all still
            // true, while "--top 5 --all" ends with top 0.
            top = 0;
            all = true;
        } else if (word == "--require-equal-replicas" && !has_value) {
            // This budget has no memory and no limit, so it is built by hand instead of parsed.
            budget b;
            b.what = budget::kind::equal_replicas;
            budgets.push_back(b);
        } else if (word == "--json") {
            json_path = take_value();
            if (json_path.empty()) {
                args.usage_error("--json needs a file name");
            }
        } else if (word == "--markdown") {
            markdown_path = take_value();
            if (markdown_path.empty()) {
                args.usage_error("--markdown needs a file name");
            }
        } else {
            // A flag that was given a value, such as --all=1, fails the has_value tests above and
            // ends here too.
            args.usage_error("unknown option " + words.word());
        }
    }
    const std::vector<std::string>& positional = words.operands();
    if (positional.size() != 2) {
        args.usage_error(positional.size() < 2 ? "two reports are needed, OLD and NEW"
                                               : "more than two reports given");
    }
    old_path = positional[0];
    new_path = positional[1];
}

}  // namespace footprint_diff
