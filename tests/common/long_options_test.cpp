/*
 * Runs word lists through the option reader and checks the options seen, the operands left over
 * and the option whose value was missing. The read helper drives the reader as a program would:
 * next, then name, then value for an option that takes one. Operands are collected after the loop,
 * also when it was cut short.
 */
#include "common/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each option with its value as the program asks for it, and the operands, in order.
struct read_words {
    std::vector<std::string> seen;
    std::vector<std::string> operands;
    std::string missing;
};

read_words read(const std::vector<std::string>& words) {
    read_words r;
    struct missing_value {
        std::string name;
    };
    // The handler throws to leave the loop at the option without a value; what was seen before it
    // stays in the result.
    tools::long_options options(words, [](const std::string& name) { throw missing_value{name}; });
    try {
        while (options.next()) {
            std::string seen = options.name() + (options.has_value() ? "=" : "");
            // No value is asked of --flag, so in "--flag -x" the -x stays an operand.
            if (options.name() != "--flag") {
                seen += "[" + options.value() + "]";
            }
            r.seen.push_back(seen);
        }
    } catch (const missing_value& m) {
        r.missing = m.name;
    }
    r.operands = options.operands();
    return r;
}

TEST(LongOptions, ValuesOperandsAndTheEndOfOptions) {
    struct option_case {
        std::vector<std::string> words;
        std::vector<std::string> seen;
        std::vector<std::string> operands;
        std::string missing;
    };
    const std::vector<option_case> table = {
        {{"a.elf", "--json", "out.json"}, {"--json[out.json]"}, {"a.elf"}, ""},
        {{"--json=out.json", "a.elf"}, {"--json=[out.json]"}, {"a.elf"}, ""},
        {{"--json=", "a.elf"}, {"--json=[]"}, {"a.elf"}, ""},
        {{"--flag", "-x", "-", "a"}, {"--flag"}, {"-x", "-", "a"}, ""},
        {{"--", "--json", "b"}, {}, {"--json", "b"}, ""},
        {{"--entry", "--", "c"}, {"--entry[--]"}, {"c"}, ""},
        {{"a", "--json"}, {}, {"a"}, "--json"},
        {{"--x=a=b"}, {"--x=[a=b]"}, {}, ""},
    };
    for (const option_case& c : table) {
        const read_words r = read(c.words);
        EXPECT_EQ(r.seen, c.seen) << c.words.front();
        EXPECT_EQ(r.operands, c.operands) << c.words.front();
        EXPECT_EQ(r.missing, c.missing) << c.words.front();
    }
}

}  // namespace
