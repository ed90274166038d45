#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
        std::optional<std::int64_t> symbol_count;
        bool empty_area = false;  // a free-space section
        std::string memory;       // "FLASH", "RAM", "BOOTLOADER"; empty for none
    };
    // Where the bytes go by source file (version 2 on, from the image's debug information).
    struct source_file {
        std::string name;
        std::int64_t bytes = 0;
        // In flash, in RAM and elsewhere; none in a report that does not say.
        std::optional<std::int64_t> flash_bytes, ram_bytes, other_bytes;
    };
    // A million symbols as flat rows: the names one after the other in `names`, the few
    // sources and section names once each in `texts`.
    struct symbol {
        std::uint64_t name_at = 0;
        std::uint32_t name_size = 0;
        std::uint32_t source = 0;   // index into texts
        std::uint32_t section = 0;  // index into texts, or no_section
        std::uint32_t size = 0;     // meaningful when has_size
        std::uint32_t address = 0;
        std::uint32_t file = no_file;  // index into files, or no_file
        bool has_size = false;
    };
    static constexpr std::uint32_t no_section = 0xFFFFFFFFu;
    static constexpr std::uint32_t no_file = 0xFFFFFFFFu;

    std::string path;
    std::int64_t schema_version = 0;
    std::vector<memory> memories;
    std::vector<block> blocks;
    std::vector<section> sections;
    std::vector<symbol> symbols;  // the unplaced ones first
    std::string names;
    std::vector<std::string> texts;
    bool has_source_files = false;  // a list of source files, perhaps empty
    std::vector<source_file> source_files;
    // The compile units that symbols name (version 3, with debug information).
    std::vector<std::string> files;
    std::string source_files_note;

    const memory* find_memory(const std::string& name) const;
    std::string_view name_of(const symbol& s) const {
        return {names.data() + s.name_at, s.name_size};
    }
    const std::string& source_of(const symbol& s) const { return texts[s.source]; }
    // A symbol's source file; empty when the report does not say.
    std::string_view file_of(const symbol& s) const {
        return s.file < files.size() ? std::string_view(files[s.file]) : std::string_view();
    }
    std::optional<std::int64_t> size_of(const symbol& s) const {
        return s.has_size ? std::optional<std::int64_t>(s.size) : std::nullopt;
    }
};

// The schema versions this program reads: 1 to this one.
inline constexpr std::int64_t newest_schema_version = 3;

// A report, or the message that says why it cannot be read (naming the file).
struct loaded_report {
    report content;
    std::string error;
};
// Reads the report at `path` in pieces of about `piece_size` bytes (footprint writes one
// element per line; a report in another layout is read whole). An unreadable file, text that
// is not JSON, another schema version or a document that is not a footprint report gives the
// message, the report then being empty: nothing ends the program here, so that the two
// reports can be read at the same time (each on a thread of its own) and their errors told
// in order by the caller.
loaded_report load_report(const std::string& path, std::size_t piece_size = 4 << 20);

// Appends the bytes of a report's text: each character below U+0100 is one byte; any
// other character (not written by footprint) keeps its UTF-8 bytes.
void append_bytes(std::string& out, std::string_view utf8);
std::string bytes_of(std::string_view utf8);

}  // namespace footprint_diff
