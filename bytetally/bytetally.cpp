// bytetally: estimates the byte size of a MIPS32 assembly source without assembling it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/regex.h"

namespace {

using tools::regex;

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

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

int main(int argc, char** argv) {
    if (argc < 2) {
        print("Usage : ");
        print(argc > 0 && argv[0] != nullptr ? argv[0] : "bytetally");
        print(" [asm file] [-n]\n");
        print("[asm file] : MIPS32 assembly file\n");
        print("[-n] : optionnal, print only the file's byte size as result\n");
        tools::finish(1);
    }
    tools::line_reader input;
    if (!input.open(argv[1])) {
        tools::fail(stdout, "Input file did not open\n");
    }

    const regex label("^\\S+:$", regex::mode::whole);
    const regex word("^(\\t| )*\\.word.*$", regex::mode::whole);
    const regex half("^(\\t| )*\\.half.*$", regex::mode::whole);
    const regex byte("^(\\t| )*\\.byte.*$", regex::mode::whole);
    const regex balign("^(\\t| )*\\.balign(\\t| )+(\\d)+$");
    const regex instruction("^(\\t| )*([a-z])(\\t| )*\\S+.*$", regex::mode::whole);
    const regex ascii_conversion(
        "^(\\t| )*.ascii(\\t| )*\"(.*)(%#?[diuoxXfFeEgGaAcspn]\\S*)(\\s*.*)\"$");
    const regex ascii("^(\\t| )*.ascii(\\t| )*\"(.*)\"$");

    std::uint32_t total = 0;
    tools::regex_match m;
    std::string_view line;
    while (input.next(line)) {
        if (label.matches(line)) {
            continue;
        }
        if (word.matches(line)) {
            total += 4;
        } else if (half.matches(line)) {
            total += 2;
        } else if (byte.matches(line)) {
            total += 1;
        } else if (balign.matches(line, m)) {
            // Group 3 repeats a single digit; the alignment is the whole digit run.
            std::string_view rest = line.substr(line.find(".balign") + 7);
            std::size_t first = rest.find_first_not_of(" \t");
            total = align(total, rest.substr(first));
        } else if (instruction.matches(line)) {
            total += 4;
        } else if (ascii_conversion.matches(line, m)) {
            total += static_cast<std::uint32_t>(m.str(3).size() + m.str(5).size());
        } else if (ascii.matches(line, m)) {
            total += static_cast<std::uint32_t>(m.str(3).size());
        }
    }

    if (argc > 2 && std::strcmp(argv[2], "-n") == 0) {
        std::printf("%u\n", total);
    } else {
        std::printf("Size : %u bytes\n", total);
    }
    tools::finish(0);
}
