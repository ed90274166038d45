/*
 * Loads a JSON report into a report object, reading a regular file piece by piece and falling back
 * to one read of the whole text when that fails. load_report calls read_checked, which opens a
 * report_file and lets a report_reader walk each parsed document and copy what it needs into the
 * report. The reader keeps its state from piece to piece, so arrays, faults and the schema version
 * add up over the file; the fallback starts with a fresh report and reader. Failures travel as
 * report_error and leave load_report as text. No state is shared between two loads, so they can
 * run on two threads.
 */
#include "footprint-diff/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "footprint-diff/report_stream.h"

namespace footprint_diff {

// Undoes the UTF-8 encoding of the characters U+0080 to U+00FF, giving one byte for each, and
// copies everything else as it stands. For example C3 A9 becomes (3 << 6) | 0x29 = 0xE9, while the
// three bytes E2 82 AC stay three bytes. The output is never longer than the input.
void append_bytes(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII go over whole; most names are nothing else.
        std::size_t plain = i;
        std::uint64_t word;
        // Tests eight bytes at once: the mask picks the top bit of each, which is clear in ASCII,
        // so byte order does not matter. memcpy allows any alignment, and the length test comes
        // first so that nothing past the end is read.
        while (plain + 8 <= utf8.size() &&
               (std::memcpy(&word, utf8.data() + plain, 8), (word & 0x8080808080808080ull) == 0)) {
            plain += 8;
        }
        // Finishes the run byte by byte: either fewer than eight bytes are left, or the last word
        // held a byte of 0x80 or above somewhere.
        while (plain < utf8.size() && static_cast<unsigned char>(utf8[plain]) < 0x80) {
            ++plain;
        }
        out.append(utf8.data() + i, plain - i);
        i = plain;
        if (i == utf8.size()) {
            break;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length test keeps a lead byte at the very end from reading past the text; such a
        // byte is copied unchanged.
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
            i += 2;
        } else {
            out += utf8[i];
            ++i;
        }
    }
}

std::string bytes_of(std::string_view utf8) {
    std::string out;
    // Enough for any input, since decoding never lengthens the text.
    out.reserve(utf8.size());
    append_bytes(out, utf8);
    return out;
}

// A linear search in which the first match wins; null when no memory has the name. The pointer
// goes into the memories vector, so it holds only as long as that vector is not changed or
// destroyed.
const report::memory* report::find_memory(const std::string& name) const {
    for (const memory& m : memories) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

namespace {

namespace od = simdjson::ondemand;

// What ends the reading of one report: the message naming the file. Thrown and caught
// inside load_report only, so that two reports can be read at once and their errors
// reported in order.
struct report_error {
    std::string message;
};
using simdjson::error_code;
using simdjson::SUCCESS;

// What the text is, in plain words, when the parser finds it is not JSON.
std::string json_fault(error_code e) {
    switch (e) {
        case simdjson::EMPTY:
            return "the file is empty";
        case simdjson::CAPACITY:
            return "the file is larger than 4 GiB, more than this program reads";
        case simdjson::DEPTH_ERROR:
            return "arrays and objects are nested more than 1024 deep";
        case simdjson::UTF8_ERROR:
            return "the text is not UTF-8";
        case simdjson::UNCLOSED_STRING:
            return "a string is not closed";
        case simdjson::STRING_ERROR:
        case simdjson::UNESCAPED_CHARS:
            return "a string holds a bad escape or an unescaped control character";
        case simdjson::NUMBER_ERROR:
            return "a number is not written as JSON writes numbers";
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR:
            return "a word that is not true, false or null";
        case simdjson::TRAILING_CONTENT:
            return "more text follows the end of the document";
        case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
            return "the text ends inside an array or an object";
        // Takes in every other parser error, including those that the reader itself returns for a
        // value of an unexpected kind.
        default:
            return "the text does not follow the JSON grammar";
    }
}

// Takes the fields the comparison needs as the parser walks by; the parser skips the rest
// (it checks the brackets, the strings and the text's UTF-8 everywhere, the values only
// where they are read). What is missing or of the wrong type is noted as a fault of the
// document, the first one kept, and the walk goes on: an error of the JSON itself comes
// first.
class report_reader {
  public:
    // `file_size` guesses the room the symbols take: a symbol takes at least 96 bytes of a
    // report and its name a quarter of them, and what is reserved and not used costs nothing.
    report_reader(report& r, std::size_t file_size) : report_(r) {
        // A report of 960,000 bytes reserves 10,000 symbols and 240,000 bytes of names. For a pipe
        // the size is 0 and both simply grow. Growth does no harm, because symbols refer to their
        // names by offset and not by pointer.
        report_.symbols.reserve(file_size / 96);
        report_.names.reserve(file_size / 4);
    }

    // `text` must be the very buffer that `doc` was parsed from, because the end of the value is
    // worked out from the distance between the two pointers. In pieces this runs once for each
    // piece, and the results add up in the report and in the reader's members.
    error_code read(od::document& doc, std::string_view text) {
        // The one value of the document, then nothing but blanks; the parser itself does not
        // look past the end of the first value.
        std::string_view whole;
        if (error_code e = doc.raw_json().get(whole)) {
            return e;
        }
        const std::size_t end = static_cast<std::size_t>(whole.data() - text.data()) + whole.size();
        if (text.find_first_not_of(" \t\n\r", end) != std::string_view::npos) {
            return simdjson::TRAILING_CONTENT;
        }
        // raw_json has moved the parser past the value, and it only walks forwards, so it has to
        // go back to the start before the fields can be read.
        doc.rewind();
        od::json_type type;
        if (error_code e = doc.type().get(type)) {
            return e;
        }
        // Only an object yields any fields. An array or a scalar passes as JSON with nothing taken
        // from it, and read_checked then refuses it for having no schema version.
        if (type == od::json_type::object) {
            od::object top;
            if (error_code e = doc.get_object().get(top)) {
                return e;
            }
            if (error_code e = read_top(top)) {
                return e;
            }
        } else if (type != od::json_type::array) {
            if (error_code e = walk_scalar_document(doc, type)) {
                return e;
            }
        }
        return SUCCESS;
    }

    const std::string& fault() const { return fault_; }
    // The last key of the top-level object, as written, quotes included.
    const std::string& last_key() const { return last_key_; }
    std::optional<std::int64_t> schema_version() const { return schema_version_; }
    // Meaningful only after the last piece, since the arrays and memories are gathered over all of
    // them. The source files are not required; of memories there must be exactly three.
    bool is_footprint_report() const {
        return format_ok_ && (seen_arrays_ & all_arrays) == all_arrays &&
               report_.memories.size() == 3;
    }

  private:
    // The values serve as bit positions in seen_arrays_, so their order is tied to all_arrays.
    enum class kind : unsigned {
        none,
        memories,
        blocks,
        sections,
        unplaced,
        symbols,
        source_files
    };
    // Bits 1 to 5, which are memories, blocks, sections, unplaced and symbols: 2 + 4 + 8 + 16 + 32
    // = 0x3E. The bit of source_files, 0x40, is left out because that array is optional. A new
    // required kind needs its bit added here.
    static constexpr unsigned all_arrays = 0x3Eu;

    // A number as the reader sees it: an integer that fits in 64 signed bits, or not.
    struct number {
        bool integer = false;
        bool too_large = false;  // an unsigned integer above the signed range
        std::int64_t value = 0;
    };

    // The result none makes read_top leave the array to the parser, which skips it.
    static kind array_kind(std::string_view k) {
        if (k == "memories")
            return kind::memories;
        if (k == "blocks")
            return kind::blocks;
        if (k == "sections")
            return kind::sections;
        if (k == "unplaced_symbols")
            return kind::unplaced;
        if (k == "symbols")
            return kind::symbols;
        if (k == "source_files")
            return kind::source_files;
        return kind::none;
    }

    // A key as written when it holds no escape (the parser has checked that it is closed),
    // else unescaped.
    static error_code key_of(od::field& f, std::string_view& key) {
        const char* const from = f.key().raw();
        const char* to = from;
        while (*to != '"' && *to != '\\') {
            ++to;
        }
        if (*to == '"') {
            key = std::string_view(from, static_cast<std::size_t>(to - from));
            return SUCCESS;
        }
        return f.unescaped_key().get(key);
    }

    // Keeping the first fault lets callers note one and carry on. Later faults, which may only
    // follow from the first, are dropped.
    void note_fault(const std::string& what) {
        if (fault_.empty()) {
            fault_ = what;
        }
    }

    // Any number; an unsigned one above the signed range is a fault of the document.
    error_code read_number(od::value& v, number& out) {
        od::number n;
        error_code e = v.get_number().get(n);
        // When the second attempt fails as well, e still holds the first error and is returned
        // below. When it succeeds, too_large stays false, so the caller is the one to note that
        // the number is not an integer.
        if (e == simdjson::NUMBER_ERROR) {
            // An integer beyond 64 bits is still JSON: a number, but not an integer here.
            double d;
            if (v.get_double().get(d) == SUCCESS) {
                out.integer = false;
                return SUCCESS;
            }
        }
        if (e) {
            return e;
        }
        switch (n.get_number_type()) {
            case od::number_type::signed_integer:
                out.integer = true;
                out.value = n.get_int64();
                break;
            // The parser gives this type only to values above the signed range, from
            // 9223372036854775808 on. The fault is noted here, and too_large tells the caller not
            // to note another.
            case od::number_type::unsigned_integer:
                note_fault("a number out of range");
                out.integer = false;
                out.too_large = true;
                break;
            default:
                out.integer = false;
                break;
        }
        return SUCCESS;
    }

    // The parser tells a value's type by its first character, so a word such as "nul" also arrives
    // here as null. Asking is_null checks the whole word and turns a false answer into a JSON
    // error.
    static error_code check_null(od::value& v) {
        bool null = false;
        if (error_code e = v.is_null().get(null)) {
            return e;
        }
        return null ? SUCCESS : simdjson::N_ATOM_ERROR;
    }

    // The value is read only to have its spelling checked and is then dropped. This way a misspelt
    // word or number is reported as bad JSON, not as a wrong layout.
    static error_code walk_scalar_document(od::document& doc, od::json_type type) {
        switch (type) {
            case od::json_type::string: {
                std::string_view s;
                return doc.get_string().get(s);
            }
            case od::json_type::number: {
                double d;
                return doc.get_double().get(d);
            }
            case od::json_type::boolean: {
                bool b;
                return doc.get_bool().get(b);
            }
            case od::json_type::null: {
                bool null;
                if (error_code e = doc.is_null().get(null)) {
                    return e;
                }
                return null ? SUCCESS : simdjson::N_ATOM_ERROR;
            }
            default:
                return simdjson::TAPE_ERROR;
        }
    }

    error_code read_top(od::object& top) {
        for (auto result : top) {
            od::field f;
            if (error_code e = std::move(result).get(f)) {
                return e;
            }
            const char* const raw = f.key().raw();
            const char* end = raw;
            // Steps over a backslash together with the character after it, so that an escaped
            // quote inside the key does not end it. The parser has already checked that the string
            // is closed, which is what ends this loop.
            while (*end != '"') {
                end += *end == '\\' ? 2 : 1;
            }
            // From the opening quote to the closing one, escapes untouched, because read_in_pieces
            // pastes this text back into JSON for the next piece.
            last_key_.assign(raw - 1, end + 1);
            std::string_view key;
            if (error_code e = key_of(f, key)) {
                return e;
            }
            od::value v = f.value();
            od::json_type type;
            if (error_code e = v.type().get(type)) {
                return e;
            }
            if (key == "source_files_note" && type == od::json_type::string) {
                std::string_view text;
                if (error_code e = v.get_string().get(text)) {
                    return e;
                }
                report_.source_files_note = bytes_of(text);
                continue;
            }
            if (key == "format" && type != od::json_type::object && type != od::json_type::array) {
                std::string_view text;
                if (type == od::json_type::string) {
                    if (error_code e = v.get_string().get(text)) {
                        return e;
                    }
                    format_ok_ = text == "footprint report";
                    continue;
                }
                // A number, true, false or null is no format name. The value is left unread for
                // the parser to skip; if the key is repeated, the last one counts.
                format_ok_ = false;
            } else if (key == "schema_version" && type != od::json_type::object &&
                       type != od::json_type::array) {
                if (type == od::json_type::number) {
                    number n;
                    if (error_code e = read_number(v, n)) {
                        return e;
                    }
                    // A whole number is kept even when it is not a supported one, since
                    // read_checked judges the range. A fraction such as 2.5 becomes -1, the mark
                    // for "not a whole number". A number above the signed range leaves the field
                    // as it was, its fault already noted.
                    if (n.integer) {
                        schema_version_ = n.value;
                    } else if (!n.too_large) {
                        schema_version_ = -1;
                    }
                    continue;
                }
                schema_version_ = -1;
            } else if (key == "files" && type == od::json_type::array) {
                // The compile units that the symbols name by index (version 3).
                od::array a;
                if (error_code e = v.get_array().get(a)) {
                    return e;
                }
                for (auto item : a) {
                    std::string_view text;
                    // An entry that is not a string still takes its place as an empty one, because
                    // symbols name files by position: in ["a.c", 7, "b.c"] the index 2 must go on
                    // meaning b.c.
                    report_.files.push_back(item.get_string().get(text) == SUCCESS ? bytes_of(text)
                                                                                   : std::string());
                }
                continue;
            } else if (type == od::json_type::array && array_kind(key) != kind::none) {
                const kind k = array_kind(key);
                if (k == kind::source_files) {
                    // Set by the presence of the array, even an empty one, so that a report with
                    // no source files can be told from one that does not list them.
                    report_.has_source_files = true;
                }
                // An array that goes on through several pieces sets the same bit again, which
                // changes nothing.
                seen_arrays_ |= 1u << static_cast<unsigned>(k);
                od::array a;
                if (error_code e = v.get_array().get(a)) {
                    return e;
                }
                if (error_code e = read_elements(k, a)) {
                    return e;
                }
            }
        }
        return SUCCESS;
    }

    error_code read_elements(kind k, od::array& a) {
        for (auto result : a) {
            od::value v;
            if (error_code e = std::move(result).get(v)) {
                return e;
            }
            od::json_type type;
            if (error_code e = v.type().get(type)) {
                return e;
            }
            // An element that is not an object is passed over without a fault; the parser skips
            // its value on the next step.
            if (type != od::json_type::object) {
                continue;
            }
            od::object o;
            if (error_code e = v.get_object().get(o)) {
                return e;
            }
            if (error_code e = read_element(k, o)) {
                return e;
            }
        }
        return SUCCESS;
    }

    // The fields of one element; a field whose value is an array or an object counts as
    // not given.
    error_code read_element(kind k, od::object& o) {
        // One element_ is reused for all elements, so each of its fields is reset here. A field
        // added to the struct but not to this list would carry its value from one element into the
        // next.
        element_.has_name = false;
        element_.name.clear();
        element_.source.clear();
        element_.section.reset();
        element_.memory.clear();
        element_.size = element_.used = element_.length = element_.start = element_.number =
            element_.block = element_.address = element_.count = element_.bytes = std::nullopt;
        element_.flash_bytes = element_.ram_bytes = element_.other_bytes = std::nullopt;
        element_.empty_area = false;
        element_.file = report::no_file;
        // A symbol's name goes straight into the report's store.
        element_.name_in_store = k == kind::symbols || k == kind::unplaced;
        // Where this element's name will begin if it has one. Taken before any field is read,
        // since end_element works out the name's length from it.
        element_.name_at = report_.names.size();
        for (auto result : o) {
            od::field f;
            if (error_code e = std::move(result).get(f)) {
                return e;
            }
            std::string_view key;
            if (error_code e = key_of(f, key)) {
                return e;
            }
            od::value v = f.value();
            if (error_code e = read_field(key, v)) {
                return e;
            }
        }
        // The fields may come in any order, so what is required can be judged only once all of
        // them have been read.
        end_element(k);
        return SUCCESS;
    }

    // The field of an element that the comparison reads, if it is one.
    std::optional<std::int64_t>* number_slot(std::string_view key) {
        switch (key.size()) {
            case 4:
                return key == "size" ? &element_.size : key == "used" ? &element_.used : nullptr;
            case 5:
                return key == "start"   ? &element_.start
                       : key == "block" ? &element_.block
                       : key == "bytes" ? &element_.bytes
                                        : nullptr;
            case 6:
                return key == "length"   ? &element_.length
                       : key == "number" ? &element_.number
                                         : nullptr;
            case 7:
                return key == "address"   ? &element_.address
                       : key == "symbols" ? &element_.count
                                          : nullptr;
            case 9:
                return key == "ram_bytes" ? &element_.ram_bytes : nullptr;
            case 11:
                return key == "flash_bytes"   ? &element_.flash_bytes
                       : key == "other_bytes" ? &element_.other_bytes
                                              : nullptr;
            case 12:
                // A section's count of symbols: "symbols" in version 1, "symbol_count" from 2
                // on (entries in 1 and 2, distinct symbols in 3: a pair compares within one
                // report).
                return key == "symbol_count" ? &element_.count : nullptr;
            default:
                return nullptr;
        }
    }
    enum class text_field { none, name, source, section, memory };
    static text_field text_field_of(std::string_view key) {
        if (key == "name")
            return text_field::name;
        if (key == "source")
            return text_field::source;
        if (key == "section")
            return text_field::section;
        if (key == "memory")
            return text_field::memory;
        return text_field::none;
    }

    // A value that the comparison does not use is left to the parser, which skips it.
    error_code read_field(std::string_view key, od::value& v) {
        // A key is either a text or a number, never both, so the number table is consulted only
        // when the key is no text field.
        const text_field text_kind = text_field_of(key);
        std::optional<std::int64_t>* slot =
            text_kind == text_field::none ? number_slot(key) : nullptr;
        if (text_kind == text_field::none && slot == nullptr) {
            if (key == "empty_area") {
                // A value that is not true or false leaves the flag at false and is no fault.
                bool flag = false;
                if (v.get_bool().get(flag) == SUCCESS) {
                    element_.empty_area = flag;
                }
            } else if (key == "file") {
                // A symbol's source file, an index into the report's files; -1 for none.
                std::int64_t index = -1;
                // Anything that is not an integer in range leaves no_file in place, without a
                // fault. The upper bound also makes the cast to 32 bits lossless.
                if (v.get_int64().get(index) == SUCCESS && index >= 0 && index < 0xFFFFFFFF) {
                    element_.file = static_cast<std::uint32_t>(index);
                }
            }
            return SUCCESS;
        }
        od::json_type type;
        if (error_code e = v.type().get(type)) {
            return e;
        }
        if (type == od::json_type::object || type == od::json_type::array) {
            return SUCCESS;
        }
        if (text_kind != text_field::none) {
            // Null is a proper value for a section and for a memory and means none. For a name or
            // a source it falls through to the fault below.
            if (type == od::json_type::null && text_kind == text_field::section) {
                element_.section.reset();
                return check_null(v);
            }
            if (type == od::json_type::null && text_kind == text_field::memory) {
                element_.memory.clear();
                return check_null(v);
            }
            if (type != od::json_type::string) {
                note_fault("\"" + std::string(key) + "\" is not a string");
                return SUCCESS;
            }
            std::string_view text;
            if (error_code e = v.get_string().get(text)) {
                return e;
            }
            if (text_kind == text_field::name) {
                if (element_.name_in_store) {
                    // If the key name comes twice in one element, this cuts the earlier name off
                    // the store, so that the last one counts and no stray bytes stay between
                    // names.
                    report_.names.resize(element_.name_at);
                    append_bytes(report_.names, text);
                } else {
                    element_.name.clear();
                    append_bytes(element_.name, text);
                }
                element_.has_name = true;
            } else if (text_kind == text_field::source) {
                element_.source.clear();
                append_bytes(element_.source, text);
            } else if (text_kind == text_field::memory) {
                element_.memory.clear();
                append_bytes(element_.memory, text);
            } else {
                // An empty string gives a section with an empty name, which stays distinct from
                // null, where there is no section.
                element_.section.emplace();
                append_bytes(*element_.section, text);
            }
            return SUCCESS;
        }
        if (type == od::json_type::null) {
            // Null counts as not given; whether that is a fault depends on the kind of element and
            // is decided in end_element.
            slot->reset();
            return check_null(v);
        }
        if (type != od::json_type::number) {
            note_fault("\"" + std::string(key) + "\" is not an integer");
            return SUCCESS;
        }
        number n;
        if (error_code e = read_number(v, n)) {
            return e;
        }
        if (!n.integer) {
            // For a number that was too large read_number has already noted the fault.
            if (!n.too_large) {
                note_fault("\"" + std::string(key) + "\" is not an integer");
            }
            return SUCCESS;
        }
        // Sizes and addresses are 32-bit; the budgets' arithmetic relies on it.
        if (n.value < 0 || n.value > 0xFFFFFFFF) {
            note_fault("\"" + std::string(key) + "\" is out of range: " + std::to_string(n.value));
            return SUCCESS;
        }
        *slot = n.value;
        return SUCCESS;
    }

    // Turns the gathered fields into one row of the report. What a kind cannot do without is noted
    // as a fault and the row is left out; the other numbers stay optional and are passed on as
    // given or not.
    void end_element(kind k) {
        const auto& el = element_;
        switch (k) {
            case kind::memories:
                if (!el.has_name || !el.length || !el.used) {
                    return note_fault("a memory without its name, length or use");
                }
                report_.memories.push_back({el.name, *el.length, *el.used});
                break;
            case kind::blocks:
                if (!el.number || !el.start) {
                    return note_fault("a block without its number or start");
                }
                report_.blocks.push_back({*el.number, *el.start, el.size});
                break;
            case kind::sections:
                if (!el.has_name || !el.block) {
                    return note_fault("a section without its name or block");
                }
                report_.sections.push_back({el.name, *el.block, el.size, el.used, el.count,
                                            el.empty_area,
                                            // Version 1 names a section's memory its "source".
                                            el.memory.empty() ? el.source : el.memory});
                break;
            case kind::source_files:
                // A source file without a name or a byte count is dropped without a fault, unlike
                // the kinds above.
                if (el.has_name && el.bytes) {
                    report_.source_files.push_back(
                        {el.name, *el.bytes, el.flash_bytes, el.ram_bytes, el.other_bytes});
                }
                break;
            case kind::unplaced:
            case kind::symbols: {
                if (!el.has_name) {
                    return note_fault("a symbol without its name");
                }
                report::symbol s;
                s.name_at = el.name_at;
                // Tested before the length is narrowed to 32 bits. The overlong name is removed
                // again, as no symbol will refer to it.
                if (report_.names.size() - el.name_at > 0xFFFFFFFFu) {
                    report_.names.resize(el.name_at);
                    return note_fault("a symbol name longer than 4 GiB");
                }
                // The name is the last text added to the store, so its length is what the store
                // has grown by: with 100 bytes before "main", name_at is 100, the size is now 104
                // and the length is 4.
                s.name_size = static_cast<std::uint32_t>(report_.names.size() - el.name_at);
                s.source = held(el.source);
                s.section = el.section ? held(*el.section) : report::no_section;
                // Keeps a size that is absent apart from a size of 0, since both are stored as 0
                // below. An absent address has no such mark.
                s.has_size = el.size.has_value();
                // No digits are lost in these casts, because read_field accepted only values from
                // 0 to 0xFFFFFFFF.
                s.address = static_cast<std::uint32_t>(el.address.value_or(0));
                s.size = static_cast<std::uint32_t>(el.size.value_or(0));
                s.file = el.file;
                report_.symbols.push_back(s);
                break;
            }
            case kind::none:
                break;
        }
    }

    // The index of the one copy of `text` in the report's table.
    std::uint32_t held(const std::string& text) {
        // Looks at the last few texts first, which saves hashing when neighbouring symbols share a
        // source or section. The bounds test skips slots still holding no_section, which is never
        // the index of a text.
        for (const std::uint32_t recent : recent_) {
            if (recent < report_.texts.size() && report_.texts[recent] == text) {
                return recent;
            }
        }
        // The index offered is the position that the text will get in the table, so the push_back
        // below must follow whenever the entry is fresh. Otherwise the map and the table would
        // drift apart.
        auto [it, fresh] =
            index_.try_emplace(text, static_cast<std::uint32_t>(report_.texts.size()));
        if (fresh) {
            // Stops before an index could equal no_section, which stands for a symbol without a
            // section.
            if (report_.texts.size() >= report::no_section) {
                throw report_error{
                    "Error : " + report_.path +
                    " holds more distinct sources and sections than can be compared"};
            }
            report_.texts.push_back(text);
        }
        // A ring of four: the fifth text looked up in the map overwrites slot 0. A text found
        // among the recent ones returns earlier and does not move.
        recent_[next_recent_++ % recent_.size()] = it->second;
        return it->second;
    }

    // The fields of the element being read, before it is known whether they suffice. `name` is
    // used only for kinds whose names do not go into the report's store; for symbols name_at marks
    // the place instead.
    struct element {
        bool has_name = false;
        bool name_in_store = false;
        std::size_t name_at = 0;
        std::string name;
        std::string source;
        std::optional<std::string> section;
        std::string memory;  // a section's; empty for none
        std::optional<std::int64_t> size, used, length, start, number, block, address, count, bytes;
        std::optional<std::int64_t> flash_bytes, ram_bytes, other_bytes;
        std::uint32_t file = report::no_file;
        bool empty_area = false;
    };

    // A reference, so the report must outlive the reader and stay where it is. read_checked
    // declares the report first for this reason.
    report& report_;
    // From a text to its position in the report's texts, the reverse of that table.
    std::unordered_map<std::string, std::uint32_t> index_;
    std::array<std::uint32_t, 4> recent_{report::no_section, report::no_section, report::no_section,
                                         report::no_section};
    std::size_t next_recent_ = 0;
    element element_;
    unsigned seen_arrays_ = 0;
    bool format_ok_ = false;
    std::optional<std::int64_t> schema_version_;
    std::string fault_;
    std::string last_key_;
};

// An open report file; ends the program with the file's name and the reason when it
// cannot be read.
class report_file {
  public:
    explicit report_file(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail();
        }
        if (::fstat(fd_, &st_) != 0) {
            fail();
        }
        // Opening a directory for reading succeeds, so it has to be caught here; errno is set by
        // hand because fail() takes its reason from there.
        if (S_ISDIR(st_.st_mode)) {
            errno = EISDIR;
            fail();
        }
    }
    ~report_file() { ::close(fd_); }
    report_file(const report_file&) = delete;
    report_file& operator=(const report_file&) = delete;

    int fd() const { return fd_; }
    bool regular() const { return S_ISREG(st_.st_mode); }
    // Zero also for a pipe or a device, whose length is not known in advance; whole() then reads
    // everything through its spare buffer.
    std::size_t size() const { return regular() ? static_cast<std::size_t>(st_.st_size) : 0; }
    // Reads errno, so it has to be called before anything else can change it. It throws
    // report_error, which load_report turns into the message for its caller.
    [[noreturn]] void fail() const {
        throw report_error{"Error : cannot read " + path_ + ": " +
                           std::generic_category().message(errno)};
    }

    // The whole file from its start, with the padding the parser reads past the end.
    simdjson::padded_string whole() const {
        // An attempt in pieces may have moved the file position. A pipe cannot seek, but
        // read_checked has not read from it before.
        if (regular() && ::lseek(fd_, 0, SEEK_SET) != 0) {
            fail();
        }
        // A regular file goes straight into the parser's buffer; anything else (a pipe, a
        // file that grows while it is read) is read to its end first.
        const std::size_t expected = size();
        simdjson::padded_string buffer(expected);
        std::size_t done = 0;
        std::string more;
        std::array<char, 1 << 16> piece;
        for (;;) {
            // The buffer is filled up to the expected size first, and only then does the spare
            // piece take over, so no single read spans both. Reading goes on after the expected
            // size until read returns 0, which is how a file that has grown is noticed.
            char* into = done < expected ? buffer.data() + done : piece.data();
            const std::size_t room = done < expected ? expected - done : piece.size();
            const ssize_t n = ::read(fd_, into, room);
            if (n == 0) {
                break;
            }
            if (n < 0) {
                // A signal interrupted the read before any data came; the same read is tried
                // again.
                if (errno == EINTR) {
                    continue;
                }
                fail();
            }
            if (into == piece.data()) {
                more.append(piece.data(), static_cast<std::size_t>(n));
            }
            done += static_cast<std::size_t>(n);
        }
        // The usual case, in which the buffer is handed on without another copy.
        if (done == expected) {
            return buffer;
        }
        // Shorter or longer than its size said: what was read, in order.
        std::string text(buffer.data(), std::min(done, expected));
        // With an expected size of 100, a file that grew to 130 gives the 100 bytes of the buffer
        // and 30 from `more`; one that shrank to 80 gives only the first 80 bytes.
        text += more;
        return simdjson::padded_string(text);
    }

  private:
    std::string path_;
    int fd_ = -1;
    struct stat st_ {};
};

// The report read piece by piece; false when the file is not in the shape that the pieces
// need, or not JSON.
bool read_in_pieces(const report_file& file, std::size_t piece_size, report_reader& reader) {
    od::parser parser;
    // A read error goes through fail() and throws, so it ends the load instead of returning false
    // and starting the whole read.
    report_stream stream(file.fd(), piece_size, [&file] { file.fail(); });
    std::string prefix;
    std::string_view text;
    std::size_t capacity = 0;
    bool last = false;
    while (stream.next(prefix, text, capacity, last)) {
        od::document doc;
        const simdjson::padded_string_view view(text.data(), text.size(), capacity);
        // The kind of error is dropped, since the whole read will find and name it. The reader
        // copies the texts it keeps, so nothing in it depends on this piece once the next one is
        // fetched.
        if (parser.iterate(view).get(doc) != SUCCESS || reader.read(doc, text) != SUCCESS) {
            return false;
        }
        if (!last) {
            // Reopens the array that the next piece continues: after the key "symbols" the prefix
            // is {"symbols":[ and the elements that follow parse as an ordinary document.
            prefix = "{" + reader.last_key() + ":[";
        }
    }
    return true;
}

// The report read whole: the way that names what is wrong with the JSON.
error_code read_whole(const report_file& file, report_reader& reader) {
    // Declared before the parser and the document because both read from this buffer until the
    // function returns.
    const simdjson::padded_string text = file.whole();
    od::parser parser;
    od::document doc;
    error_code problem = parser.iterate(text).get(doc);
    if (!problem) {
        problem = reader.read(doc, std::string_view(text.data(), text.size()));
    }
    return problem;
}

// The report at `path`, checked; throws report_error.
report read_checked(const std::string& path, std::size_t piece_size) {
    const report_file file(path);
    report r;
    r.path = path;
    // Held in an optional so that it can be built anew: the reader has a reference member and
    // cannot be assigned.
    std::optional<report_reader> reader;
    reader.emplace(r, file.size());
    // A pipe goes straight to the whole read, since a failed attempt in pieces would have used up
    // its data.
    if (!file.regular() || !read_in_pieces(file, piece_size, *reader)) {
        // The first attempt may have filled part of the report, and its rows would appear twice if
        // they stayed. The new reader likewise forgets the faults, arrays and text indexes of the
        // old one.
        r = report();
        r.path = path;
        reader.emplace(r, file.size());
        if (const error_code problem = read_whole(file, *reader)) {
            throw report_error{"Error : " + path + " is not JSON: " + json_fault(problem)};
        }
    }
    const auto version = reader->schema_version();
    // Judged before the layout, so that a report of an unsupported version is refused for its
    // version and not for whatever else is different in it. A version that is not given passes
    // this test and is caught by the next.
    if (version && (*version < 1 || *version > newest_schema_version)) {
        throw report_error{
            "Error : " + path + " has schema version " +
            (*version < 0 ? std::string("that is not a whole number") : std::to_string(*version)) +
            "; footprint-diff reads versions 1 to " + std::to_string(newest_schema_version)};
    }
    if (!version || !reader->is_footprint_report() || !reader->fault().empty()) {
        // A noted fault is more precise than the general reasons, so it goes first; then comes the
        // absent version, then the layout.
        std::string why = reader->fault();
        if (why.empty()) {
            why = !version ? "no schema version" : "not the layout of footprint -json";
        }
        throw report_error{"Error : " + path + " is not a footprint report: " + why};
    }
    r.schema_version = *version;
    return r;
}

}  // namespace

// Turns a report_error into text so that it does not leave the function: main also runs this on a
// thread of its own, where an exception that got out would end the program at once. After a
// failure the content is an empty report, and the caller has to look at `error` before using it.
loaded_report load_report(const std::string& path, std::size_t piece_size) {
    loaded_report loaded;
    try {
        loaded.content = read_checked(path, piece_size);
    } catch (const report_error& e) {
        loaded.content = report();
        loaded.error = e.message;
    }
    return loaded;
}

}  // namespace footprint_diff
