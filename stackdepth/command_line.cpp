/*
 * Walks the argument words once, in order, storing each option's value in a field of command_line,
 * and takes the one operand left over as the image. Standard options are offered first at every
 * word, ahead of the tool's own names. Paths and patterns are kept as typed and nothing is opened
 * here; only the byte budget is converted. Every fault goes through usage_error, which does not
 * come back, so the code after each check relies on it.
 */
#include "stackdepth/command_line.h"

#include <string_view>

#include "common/long_options.h"
#include "common/program_arguments.h"

namespace stackdepth {

namespace {

constexpr const char* usage_text =
    "Usage : stackdepth [OPTION]... IMAGE.elf\n"
    "Computes the worst-case stack depth of each entry point of a MIPS32 image from its\n"
    "code (the ELF entry, the functions of --entry and of the annotations) and checks it\n"
    "against a budget: first the verdict, then a table of the entry points with their\n"
    "deepest paths.\n"
    "  --entry PATTERN        the functions whose names match PATTERN, a glob such as\n"
    "                         isr_*, are entry points too; may be repeated\n"
    "  --annotations FILE     targets of indirect calls, bounds of recursions and of\n"
    "                         dynamic frames, more entry points, interrupts\n"
    "  --max-stack BYTES      the budget of every entry point (decimal or 0x hexadecimal)\n"
    "  --max-stack=stack      the budget is the size of the image's .stack section\n"
    "  --json FILE            write the figures to FILE as JSON\n"
    "  --markdown FILE        write the report to FILE as Markdown too\n"
    "  --help                 print this text\n"
    "  --version              print the program's name and version\n"
    "Exit status: 0 within the budget or without one, 2 when the budget is exceeded or an\n"
    "entry point is unbounded, 1 on an error.\n";

// Bytes, decimal or hexadecimal after 0x, at most 2^32 - 1; false otherwise.
bool parse_bytes(const std::string& text, std::uint64_t& out) {
    // A lone "0x" is too short to count as hexadecimal; it is read as decimal and refused for its
    // x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Signs, spaces and an empty number stop here, so the loop below meets nothing but digits of
    // the chosen base.
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return false;
    }
    std::uint64_t v = 0;
    for (const char c : digits) {
        // Setting bit 0x20 turns a capital into its small letter: 'B' (0x42) becomes 'b' (0x62),
        // which gives 11.
        const unsigned d = c <= '9' ? static_cast<unsigned>(c - '0')
                                    : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        v = v * (hex ? 16 : 10) + d;
        // Tested after every digit, so v is below 2^32 before each multiplication and the 64-bit
        // product cannot wrap, however long the text is.
        if (v > 0xffffffffu) {
            return false;
        }
    }
    out = v;
    return true;
}

}  // namespace

command_line::command_line(int argc, const char* const* argv) {
    const tools::program_arguments args(
        argc, argv, "stackdepth", [](std::string_view) { return std::string(usage_text); },
        tools::program_arguments::standard_options::among_options);
    tools::long_options words(
        args.words(), [&](const std::string& name) { args.usage_error(name + " needs a value"); });
    while (words.next()) {
        const std::string& word = words.name();
        // An empty value is refused because an empty path in the fields means that the option was
        // not given.
        const auto take_value = [&]() {
            const std::string value = words.value();
            if (value.empty()) {
                args.usage_error(word + " needs a value");
            }
            return value;
        };
        args.answer_standard_option(word);
        if (word == "--entry") {
            entry_patterns.push_back(take_value());
        } else if (word == "--annotations") {
            annotations_path = take_value();
        } else if (word == "--json") {
            json_path = take_value();
        } else if (word == "--markdown") {
            markdown_path = take_value();
        } else if (word == "--max-stack") {
            // The last --max-stack wins: each form clears what the other set, so a number and the
            // section's size are never both asked for.
            const std::string v = take_value();
            std::uint64_t bytes = 0;
            if (v == "stack") {
                max_stack_from_section = true;
                max_stack.reset();
            } else if (parse_bytes(v, bytes)) {
                max_stack = bytes;
                max_stack_from_section = false;
            } else {
                args.usage_error(
                    "--max-stack: \"" + v +
                    "\" is neither a number of bytes (at most 4294967295) nor \"stack\"");
            }
        } else {
            args.usage_error("unknown option " + words.word());
        }
    }
    const std::vector<std::string>& positional = words.operands();
    if (positional.size() != 1) {
        args.usage_error(positional.empty() ? "an image is needed" : "more than one image given");
    }
    image = positional[0];
}

}  // namespace stackdepth
