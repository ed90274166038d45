/*
 * Writes the results of the analysis to a stream as one JSON object. The outer braces, keys and
 * commas are written by hand, while strings and nested values go through dump, which quotes and
 * escapes them. Entries and functions are built as small objects and written one after another, so
 * the whole document is not held in memory. Names, facts and graph results are joined by the
 * function's index, which must mean the same function in each source. A depth without a bound is
 * written as null, not as 0.
 */
#include "stackdepth/json_report.h"

#include <nlohmann/json.hpp>

namespace stackdepth {

namespace {

using nlohmann::json;

// Names are bytes of the image: what is not UTF-8 is replaced, never refused.
std::string dump(const json& j) {
    // Indent -1 keeps a value on one line, and false leaves valid UTF-8 unescaped. The library's
    // default error handler would throw on a bad byte.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The switch has no default, so a compiler can warn when an enumerator is added; the last return
// serves a value outside the enum.
const char* kind_name(site_kind k) {
    switch (k) {
        case site_kind::call:
            return "call";
        case site_kind::tail_call:
            return "tail_call";
        case site_kind::indirect_call:
            return "indirect_call";
        case site_kind::indirect_jump:
            return "indirect_jump";
        case site_kind::stray_jump:
            return "stray_jump";
    }
    return "call";
}

const char* reason_name(unbounded_reason r) {
    switch (r) {
        case unbounded_reason::recursion:
            return "recursion";
        case unbounded_reason::unknown_call:
            return "unknown_call";
        case unbounded_reason::stray_jump:
            return "stray_jump";
        case unbounded_reason::dynamic_frame:
            return "dynamic_frame";
        case unbounded_reason::not_analysed:
            return "not_analysed";
        case unbounded_reason::none:
            break;
    }
    return "none";
}

const char* status_name(walk_status s) {
    switch (s) {
        case walk_status::analysed:
            return "analysed";
        case walk_status::other_isa:
            return "other_isa";
        case walk_status::no_code:
            return "no_code";
        case walk_status::invalid_instruction:
            return "invalid_instruction";
    }
    return "analysed";
}

const char* isa_name(isa m) {
    return m == isa::micromips ? "micromips" : m == isa::mips16 ? "mips16" : "mips32";
}

}  // namespace

// Keeps references, not copies: the four arguments must outlive the report.
json_report::json_report(const stack_summary& summary,
                         const std::vector<function_symbol>& functions,
                         const std::vector<function_facts>& facts, const call_graph& graph)
    : summary_(summary), functions_(functions), facts_(facts), graph_(graph) {}

void json_report::write(std::ostream& out) const {
    const stack_summary& s = summary_;
    // Null stands for no percentage: an unbounded depth, no budget, or a budget of 0, which would
    // divide by zero. With a budget of 4096, 1536 bytes give 37.5.
    const auto percent = [&](bool bounded, std::uint64_t bytes) -> json {
        if (!bounded || !s.budget || *s.budget == 0) {
            return nullptr;
        }
        return static_cast<double>(bytes) * 100.0 / static_cast<double>(*s.budget);
    };
    out << "{\n\"format\": \"stackdepth figures\",\n\"schema_version\": " << schema_version
        << ",\n";
    out << "\"image\": " << dump(s.image_path) << ",\n";
    json budget = nullptr;
    if (s.budget) {
        budget = {{"bytes", *s.budget}, {"source", s.budget_source}};
    }
    out << "\"budget\": " << dump(budget) << ",\n";
    out << "\"verdict\": " << dump(s.verdict) << ",\n";
    out << "\"passed\": " << (s.passed ? "true" : "false") << ",\n";
    json checks = json::array();
    for (const budget_check& c : s.checks) {
        checks.push_back({{"passed", c.passed}, {"text", c.text}});
    }
    out << "\"checks\": " << dump(checks) << ",\n";
    out << "\"entries\": [";
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        const entry_figure& e = s.entries[i];
        const std::int32_t f = e.entry.function;
        json path = json::array();
        for (const path_step& step : e.path) {
            // A step without a call site gets null there, but via is written all the same, so it
            // is to be read only beside a call_site.
            path.push_back({{"function", functions_[step.function].name},
                            {"address", functions_[step.function].address},
                            {"frame", step.frame},
                            {"call_site", step.has_call_site ? json(step.call_site) : json()},
                            {"via", kind_name(step.via)},
                            {"recursion", step.recursion}});
        }
        json unbounded = nullptr;
        if (!e.bounded) {
            const depth_result& d = graph_.depth(f);
            json cycle = nullptr;
            if (d.why == unbounded_reason::recursion) {
                cycle = json::array();
                // The cycle is that of why_function, which need not be the entry itself. A
                // recursion result must carry a valid why_function, as it is used as an index here
                // without a test.
                for (const std::int32_t g : graph_.cycle(graph_.depth(d.why_function).scc)) {
                    cycle.push_back(functions_[g].name);
                }
            }
            // A negative why_function and a why_address of 0 mean that there is none, and become
            // null.
            unbounded = {
                {"reason", reason_name(d.why)},
                {"function", d.why_function >= 0 ? json(functions_[d.why_function].name) : json()},
                {"address", d.why_address != 0 ? json(d.why_address) : json()},
                {"cycle", cycle},
                {"text", e.why}};
        }
        // A level above 0 makes the entry an interrupt, whatever its origin says. The library
        // sorts an object's keys by default, so they come out alphabetically and not in this
        // order.
        const json entry = {{"function", functions_[f].name},
                            {"address", functions_[f].address},
                            {"kind", e.entry.level > 0 ? "interrupt" : e.entry.origin},
                            {"level", e.entry.level},
                            {"bounded", e.bounded},
                            {"depth", e.bounded ? json(e.bytes) : json()},
                            {"percent", percent(e.bounded, e.bytes)},
                            {"path", path},
                            {"unbounded", unbounded}};
        // The separator goes before an element, so no comma follows the last one.
        out << (i == 0 ? "\n" : ",\n") << dump(entry);
    }
    out << (s.entries.empty() ? "],\n" : "\n],\n");
    json stacked = nullptr;
    if (s.stacked) {
        json interrupts = json::array();
        // The stacked levels are indexes into the entries, not into the functions, so a name takes
        // two lookups.
        for (const std::int32_t index : s.stacked_levels) {
            const entry_figure& e = s.entries[index];
            interrupts.push_back({{"function", functions_[e.entry.function].name},
                                  {"level", e.entry.level},
                                  {"depth", e.bounded ? json(e.bytes) : json()}});
        }
        stacked = {{"bounded", s.stacked_bounded},
                   {"depth", s.stacked_bounded ? json(s.stacked_bytes) : json()},
                   {"percent", percent(s.stacked_bounded, s.stacked_bytes)},
                   {"task", s.stacked_task >= 0
                                ? json(functions_[s.entries[s.stacked_task].entry.function].name)
                                : json()},
                   {"interrupts", interrupts}};
    }
    out << "\"stacked\": " << dump(stacked) << ",\n";
    out << "\"functions\": [";
    for (std::size_t f = 0; f < functions_.size(); ++f) {
        const function_symbol& sym = functions_[f];
        const function_facts& facts = facts_[f];
        const std::int32_t i = static_cast<std::int32_t>(f);
        const depth_result& d = graph_.depth(i);
        json calls = json::array();
        // The graph is asked by function and position in sites, so c must count the sites in their
        // stored order.
        for (std::size_t c = 0; c < facts.sites.size(); ++c) {
            json targets = json::array();
            for (const std::int32_t t : graph_.targets(i, c)) {
                targets.push_back(functions_[t].name);
            }
            // The frame of a call is the graph's site_bytes, not the offset stored with the site.
            calls.push_back({{"site", facts.sites[c].address},
                             {"kind", kind_name(facts.sites[c].kind)},
                             {"frame", graph_.site_bytes(i, c)},
                             {"dynamic", facts.sites[c].dynamic},
                             {"targets", targets}});
        }
        // The frame is null for another status, so that a walk that stopped early does not pass
        // for a measured frame.
        const bool analysed = facts.status == walk_status::analysed;
        const json function = {{"name", sym.name},
                               {"aliases", sym.aliases},
                               {"address", sym.address},
                               {"size", sym.size},
                               {"isa", isa_name(sym.mode)},
                               {"status", status_name(facts.status)},
                               {"frame", analysed ? json(facts.frame) : json()},
                               {"dynamic", facts.dynamic},
                               {"depth", d.bounded ? json(d.bytes) : json()},
                               {"called", graph_.called(i)},
                               {"calls", calls}};
        out << (f == 0 ? "\n" : ",\n") << dump(function);
    }
    out << (functions_.empty() ? "],\n" : "\n],\n");
    json unreached = json::array();
    for (const std::int32_t f : s.unreached) {
        unreached.push_back(functions_[f].name);
    }
    // This also closes the outer object and has no comma after the array, so a further key has to
    // be written before it.
    out << "\"unreached\": " << dump(unreached) << "\n}\n";
}

}  // namespace stackdepth
