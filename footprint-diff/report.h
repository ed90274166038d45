#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace footprint_diff {

// What the comparison takes from a JSON report of footprint -json. Names are the bytes the
// report carries, one per character.
struct report {
    struct memory {
        std::string name;
        std::int64_t length = 0;
        std::int64_t used = 0;
    };
    struct block {
        std::int64_t number = 0;
        std::int64_t start = 0;
        std::optional<std::int64_t> size;
    };
    struct section {
        std::string name;
        std::int64_t block = 0;
        std::optional<std::int64_t> size;
        std::optional<std::int64_t> used;
    };
    // Millions of symbols share a handful of sources and section names: each is held once,
    // in `texts`, and referred to.
    struct symbol {
        std::string name;
        const std::string* source;
        const std::string* section;  // null for a symbol in no section
        std::optional<std::int64_t> size;
    };

    std::string path;
    std::vector<memory> memories;
    std::vector<block> blocks;
    std::vector<section> sections;
    std::vector<symbol> symbols;  // the unplaced ones first
    std::set<std::string> texts;  // what the symbols' sources and sections refer to

    const memory* find_memory(const std::string& name) const;
};

// The schema version this program reads.
inline constexpr std::int64_t readable_schema_version = 1;

// Reads the report at `path` as it streams by. On an unreadable file, text that is not
// JSON, another schema version or a document that is not a footprint report, prints a
// message naming the file and ends the program with status 1.
report read_report(const std::string& path);

// The bytes of a report's text: each character below U+0100 is one byte; any other
// character (not written by footprint) keeps its UTF-8 bytes.
std::string bytes_of(const std::string& utf8);

}  // namespace footprint_diff
