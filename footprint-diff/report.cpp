#include "footprint-diff/report.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/fatal.h"

namespace footprint_diff {

std::string bytes_of(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

const report::memory* report::find_memory(const std::string& name) const {
    for (const memory& m : memories) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

namespace {

using json = nlohmann::json;

// Takes the fields the comparison needs as the parser streams by, without building the
// document: a report of a million symbols stays small in memory. Everything else is
// skipped; what is missing or of the wrong type is noted as a fault of the document.
class report_reader : public nlohmann::json_sax<json> {
  public:
    explicit report_reader(report& r) : report_(r) {}

    bool null() override { return value(std::nullopt, nullptr, true); }
    bool boolean(bool) override { return value(std::nullopt, nullptr, false); }
    bool number_integer(number_integer_t v) override { return value(v, nullptr, false); }
    bool number_unsigned(number_unsigned_t v) override {
        if (v > static_cast<number_unsigned_t>(INT64_MAX)) {
            return fault("a number out of range");
        }
        return value(static_cast<std::int64_t>(v), nullptr, false);
    }
    bool number_float(number_float_t, const string_t&) override {
        return value(std::nullopt, nullptr, false);
    }
    bool string(string_t& v) override { return value(std::nullopt, &v, false); }
    bool binary(binary_t&) override { return value(std::nullopt, nullptr, false); }

    bool start_object(std::size_t) override {
        ++depth_;
        if (depth_ == 3 && element_ != kind::none) {
            start_element();
        } else if (depth_ == 2) {
            element_ = kind::none;
        }
        return true;
    }
    bool end_object() override {
        if (depth_ == 3 && element_ != kind::none && !end_element()) {
            return false;
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        if (depth_ == 2) {
            element_ = array_kind(top_key_);
            if (element_ != kind::none) {
                seen_arrays_ |= 1u << static_cast<unsigned>(element_);
            }
        }
        return true;
    }
    bool end_array() override {
        if (depth_ == 2) {
            element_ = kind::none;
        }
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            top_key_ = k;
        } else if (depth_ == 3) {
            field_ = k;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        parse_error_ = e.what();
        return false;
    }

    // Empty when the document was read to its end as a footprint report.
    std::string problem() const {
        if (!parse_error_.empty()) {
            return parse_error_;
        }
        return fault_;
    }
    bool is_json_error() const { return !parse_error_.empty(); }
    std::optional<std::int64_t> schema_version() const { return schema_version_; }
    bool is_footprint_report() const {
        return format_ok_ && seen_arrays_ == all_arrays && report_.memories.size() == 3;
    }

  private:
    enum class kind : unsigned { none, memories, blocks, sections, unplaced, symbols };
    static constexpr unsigned all_arrays = 0x3Eu;

    static kind array_kind(const std::string& k) {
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
        return kind::none;
    }

    bool fault(const std::string& what) {
        if (fault_.empty()) {
            fault_ = what;
        }
        return true;
    }

    // One scalar value: at the top, in an element, or elsewhere (skipped).
    bool value(std::optional<std::int64_t> number, string_t* text, bool is_null) {
        if (depth_ == 1) {
            if (top_key_ == "format") {
                format_ok_ = text != nullptr && *text == "footprint report";
            } else if (top_key_ == "schema_version") {
                schema_version_ = number;
                if (!number) {
                    schema_version_ = -1;
                }
            }
            return true;
        }
        if (depth_ != 3 || element_ == kind::none) {
            return true;
        }
        const std::string& f = field_;
        if (f == "name" || f == "source" || (f == "section" && !is_null)) {
            if (text == nullptr) {
                return fault("\"" + f + "\" is not a string");
            }
            std::string bytes = bytes_of(*text);
            if (f == "name") {
                name_ = std::move(bytes);
                has_name_ = true;
            } else if (f == "source") {
                source_ = std::move(bytes);
            } else {
                section_ = std::move(bytes);
            }
            return true;
        }
        if (f == "size" || f == "used" || f == "length" || f == "start" || f == "number" ||
            f == "block") {
            if (!number && !is_null) {
                return fault("\"" + f + "\" is not an integer");
            }
            // Sizes and addresses are 32-bit; the budgets' arithmetic relies on it.
            if (number && (*number < 0 || *number > 0xFFFFFFFF)) {
                return fault("\"" + f + "\" is out of range: " + std::to_string(*number));
            }
            std::optional<std::int64_t>& slot = f == "size"     ? size_
                                                : f == "used"   ? used_
                                                : f == "length" ? length_
                                                : f == "start"  ? start_
                                                : f == "number" ? number_
                                                                : block_;
            slot = number;
        }
        return true;
    }

    void start_element() {
        has_name_ = false;
        name_.clear();
        source_.clear();
        section_.reset();
        size_.reset();
        used_.reset();
        length_.reset();
        start_.reset();
        number_.reset();
        block_.reset();
    }

    bool end_element() {
        switch (element_) {
            case kind::memories:
                if (!has_name_ || !length_ || !used_) {
                    return fault("a memory without its name, length or use");
                }
                report_.memories.push_back({name_, *length_, *used_});
                break;
            case kind::blocks:
                if (!number_ || !start_) {
                    return fault("a block without its number or start");
                }
                report_.blocks.push_back({*number_, *start_, size_});
                break;
            case kind::sections:
                if (!has_name_ || !block_) {
                    return fault("a section without its name or block");
                }
                report_.sections.push_back({name_, *block_, size_, used_});
                break;
            case kind::unplaced:
            case kind::symbols:
                if (!has_name_) {
                    return fault("a symbol without its name");
                }
                report_.symbols.push_back(
                    {name_, held(source_), section_ ? held(*section_) : nullptr, size_});
                break;
            case kind::none:
                break;
        }
        return true;
    }

    // The one copy of `text` in the report.
    const std::string* held(const std::string& text) {
        if (last_held_ != nullptr && *last_held_ == text) {
            return last_held_;
        }
        for (const std::string* recent : recent_) {
            if (recent != nullptr && *recent == text) {
                return last_held_ = recent;
            }
        }
        last_held_ = &*report_.texts.insert(text).first;
        recent_[next_recent_++ % recent_.size()] = last_held_;
        return last_held_;
    }

    report& report_;
    const std::string* last_held_ = nullptr;
    std::array<const std::string*, 4> recent_{};
    std::size_t next_recent_ = 0;
    int depth_ = 0;
    std::string top_key_;
    std::string field_;
    kind element_ = kind::none;
    unsigned seen_arrays_ = 0;
    bool format_ok_ = false;
    std::optional<std::int64_t> schema_version_;
    std::string parse_error_;
    std::string fault_;

    bool has_name_ = false;
    std::string name_;
    std::string source_;
    std::optional<std::string> section_;
    std::optional<std::int64_t> size_, used_, length_, start_, number_, block_;
};

}  // namespace

report read_report(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        tools::fatal("Error : cannot read " + path + ": " + std::strerror(EISDIR));
    }
    // Read whole: the library's stream input takes a call per character.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        tools::fatal("Error : cannot read " + path + ": " + std::strerror(errno));
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string text = std::move(whole).str();
    if (in.bad()) {
        tools::fatal("Error : cannot read " + path + ": " + std::strerror(errno));
    }
    report r;
    r.path = path;
    report_reader reader(r);
    json::sax_parse(text, &reader);
    text = std::string();
    if (reader.is_json_error()) {
        tools::fatal("Error : " + path + " is not JSON: " + reader.problem());
    }
    const auto version = reader.schema_version();
    if (version && *version != readable_schema_version) {
        tools::fatal(
            "Error : " + path + " has schema version " +
            (*version < 0 ? std::string("that is not a whole number") : std::to_string(*version)) +
            "; footprint-diff reads version " + std::to_string(readable_schema_version));
    }
    if (!version || !reader.is_footprint_report() || !reader.problem().empty()) {
        std::string why = reader.problem();
        if (why.empty()) {
            why = !version ? "no schema version" : "not the layout of footprint -json";
        }
        tools::fatal("Error : " + path + " is not a footprint report: " + why);
    }
    return r;
}

}  // namespace footprint_diff
