/*
 * Turns a stackdepth report into JSON text for embedding in a page. The file is parsed without its
 * function list, checked, cut down to six members and dumped compactly with "<" escaped. A failed
 * check ends the run, so each step relies on those before it.
 */
#include "footprint/stack_figures.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/fatal.h"

namespace footprint {

std::string stack_figures::page_data(const std::string& path) {
    if (path.empty()) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        tools::fatal("Error : cannot read the stack figures " + path + ": " + std::strerror(errno));
    }
    using nlohmann::json;
    // The functions are not shown: they are dropped while the file is read.
    const json::parser_callback_t skip_functions = [](int depth, json::parse_event_t event,
                                                      json& parsed) {
        // Depth 1 is the outermost object; a "functions" key nested deeper is kept.
        return !(depth == 1 && event == json::parse_event_t::key && parsed == "functions");
    };
    json figures = json::parse(in, skip_functions, false);
    if (figures.is_discarded() || in.bad()) {
        tools::fatal("Error : the stack figures " + path + " are not JSON");
    }
    // is_object() comes first because value() throws on anything else; a missing format reads as
    // null and fails the comparison.
    if (!figures.is_object() || figures.value("format", json()) != "stackdepth figures" ||
        !figures.contains("entries") || !figures["entries"].is_array()) {
        tools::fatal("Error : " + path + " is not stack figures of stackdepth --json");
    }
    if (figures.value("schema_version", json()) != 1) {
        tools::fatal("Error : the stack figures " + path +
                     " have another schema version than 1, which footprint reads");
    }
    json shown = json::object();
    for (const char* key : {"image", "budget", "verdict", "passed", "entries", "stacked"}) {
        // A member absent from the file becomes null, so the page finds all six keys.
        shown[key] = figures.value(key, json());
    }
    std::string text = shown.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string page;
    page.reserve(text.size());
    for (const char c : text) {
        if (c == '<') {
            page += "\\u003c";
        } else {
            page += c;
        }
    }
    return page;
}

}  // namespace footprint
