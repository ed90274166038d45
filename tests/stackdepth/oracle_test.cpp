// stackdepth against GCC's own figures: small C programs built for the target at -O0, -Os
// and -O2 with -fstack-usage and -fcallgraph-info=su. Each function's frame must equal the
// .su figure, its calls the .ci graph's edges, and each function's worst case (entry points
// included) the one computed here from the .ci graph and the .su frames.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/regex.h"
#include "fixture_build.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The title GCC gives the one node that stands for all calls through a pointer. It is kept as it
// is in the callee sets, where the code below looks for it.
constexpr const char* indirect_node = "__indirect_call";

// The annotations of a run, as the oracle applies them.
struct oracle_notes {
    // The same object is written out for stackdepth and handed to gcc_oracle::depths, so both
    // sides work from equal assumptions.
    std::vector<std::string> indirect_targets;       // of every indirect call
    std::map<std::string, std::uint64_t> recursion;  // glob -> count
    std::map<std::string, std::uint64_t> frame;      // glob -> bytes

    // Writes one line per annotation, such as "calls f op_a op_b", "recursion fact 5" or "frame
    // vla 96". Every indirect caller gets the full target list, which is also how depths() treats
    // them.
    std::string file_text(const std::set<std::string>& indirect_callers) const {
        std::string text = "# written by the oracle test\n";
        for (const std::string& caller : indirect_callers) {
            text += "calls " + caller;
            for (const std::string& t : indirect_targets) {
                text += " " + t;
            }
            text += "\n";
        }
        for (const auto& [glob, count] : recursion) {
            text += "recursion " + glob + " " + std::to_string(count) + "\n";
        }
        for (const auto& [glob, bytes] : frame) {
            text += "frame " + glob + " " + std::to_string(bytes) + "\n";
        }
        return text;
    }
};

// When `bounded` is false, `bytes` still holds the sum of what was known, which is no worst case;
// the tests compare it only for bounded functions.
struct oracle_figure {
    bool bounded = true;
    std::uint64_t bytes = 0;
    std::set<std::string> reasons;  // why unbounded: recursion, unknown_call, dynamic_frame
};

// What GCC says of the program: frames from the .su files, calls from the .ci files.
struct gcc_oracle {
    // Keyed by the bare function name across all .su files, so two functions of one name in
    // different sources would share an entry. The fixtures must keep their names distinct.
    std::map<std::string, std::pair<std::uint64_t, bool>> frames;  // bytes, dynamic
    std::map<std::string, std::set<std::string>> callees;

    // Reads whatever .su and .ci files the build left in `dir`, so the image must have been
    // compiled into that directory first. Titles are resolved within each .ci file, so the order
    // in which the directory is listed does not matter for the calls.
    explicit gcc_oracle(const std::string& dir) {
        // The label's capture stops at the first backslash. GCC writes the function name, an
        // escaped line break and then further details, so only the name is taken.
        const tools::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"\\]*))re");
        const tools::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            const std::string path = file.path().string();
            const std::string text = test_support::read_file(path).value_or("");
            if (file.path().extension() == ".su") {
                for (const std::string& line : test_support::lines_of(text)) {
                    // file:line:column:name <TAB> bytes <TAB> qualifiers
                    const std::size_t tab = line.find('\t');
                    // A line such as "tasks.c:12:5:leaf", tab, "8", tab, "static" gives the name
                    // leaf, 8 bytes and not dynamic. The name is cut at the last colon, so colons
                    // in the path do no harm.
                    const std::size_t tab2 = line.find('\t', tab + 1);
                    const std::string where = line.substr(0, tab);
                    const std::string name = where.substr(where.find_last_of(':') + 1);
                    // The search for "dynamic" also accepts the qualifier "dynamic,bounded", so
                    // both kinds of variable frame count as dynamic.
                    frames[name] = {std::stoull(line.substr(tab + 1, tab2 - tab - 1)),
                                    line.substr(tab2 + 1).find("dynamic") != std::string::npos};
                }
            } else if (file.path().extension() == ".ci") {
                std::map<std::string, std::string> names;  // title -> name
                // Edges are collected first and resolved after the whole file is read, because an
                // edge may name a node whose line has not been seen yet.
                std::vector<std::pair<std::string, std::string>> edges;
                for (const std::string& line : test_support::lines_of(text)) {
                    tools::regex_match m;
                    if (node.matches(line, m)) {
                        names[std::string(m.str(1))] = std::string(m.str(2));
                    } else if (edge.matches(line, m)) {
                        edges.emplace_back(m.str(1), m.str(2));
                    }
                }
                // Titles of static functions carry their file; a callee of another file is
                // named by its title alone.
                const auto name_of = [&](const std::string& title) {
                    if (title == indirect_node) {
                        return title;
                    }
                    const auto it = names.find(title);
                    return it != names.end() ? it->second : title;
                };
                for (const auto& [from, to] : edges) {
                    // A set, so several calls from one function to the same callee count once; the
                    // depth depends only on which callees can be reached.
                    callees[name_of(from)].insert(name_of(to));
                }
            }
        }
    }

    // The worst case of every function: its frame plus the deepest of its callees; an
    // indirect call reaches the annotated targets; a cycle takes COUNT - 1 times its largest
    // inner frame plus its deepest way out (as the annotations file documents).
    std::map<std::string, oracle_figure> depths(const oracle_notes& notes) const {
        // The largest bound among the matching globs wins, and 0 means that no annotation applies.
        // The callers rely on that 0 to report a function as unbounded.
        const auto bound_of = [](const std::map<std::string, std::uint64_t>& bounds,
                                 const std::string& name) {
            std::uint64_t b = 0;
            for (const auto& [glob, value] : bounds) {
                if (fnmatch(glob.c_str(), name.c_str(), 0) == 0) {
                    b = std::max(b, value);
                }
            }
            return b;
        };
        // The callees with the indirect node replaced by the annotated targets. With no targets
        // annotated the node simply vanishes here, so unknown() has to be asked separately or the
        // call would go unnoticed.
        const auto targets = [&](const std::string& f) {
            std::set<std::string> out;
            const auto it = callees.find(f);
            if (it == callees.end()) {
                return out;
            }
            for (const std::string& c : it->second) {
                if (c == indirect_node) {
                    out.insert(notes.indirect_targets.begin(), notes.indirect_targets.end());
                } else {
                    out.insert(c);
                }
            }
            return out;
        };
        // An annotated bound stands for the whole frame, not for an addition to it, and never
        // lowers GCC's figure. A missing bound is noted in `fig`. frames.at throws for a function
        // without a .su line, so every callee that is reached must have been compiled with
        // -fstack-usage.
        const auto frame_of = [&](const std::string& f, oracle_figure& fig) -> std::uint64_t {
            const auto& [bytes, dynamic] = frames.at(f);
            if (!dynamic) {
                return bytes;
            }
            const std::uint64_t bound = bound_of(notes.frame, f);
            if (bound == 0) {
                fig.bounded = false;
                fig.reasons.insert("dynamic_frame");
            }
            return std::max(bytes, bound);
        };
        const auto unknown = [&](const std::string& f) {
            const auto it = callees.find(f);
            return it != callees.end() && it->second.count(indirect_node) != 0 &&
                   notes.indirect_targets.empty();
        };

        // A component is entered here only when it is complete, and its callees' components are
        // complete before it. The result.at(t) below depends on that order.
        std::map<std::string, oracle_figure> result;
        // Tarjan's components, callees first.
        std::map<std::string, int> order, low;
        std::vector<std::string> stack;
        std::set<std::string> on_stack;
        int counter = 0;
        // Held in a std::function because the lambda has to call itself by name.
        std::function<void(const std::string&)> visit = [&](const std::string& f) {
            order[f] = low[f] = counter++;
            stack.push_back(f);
            on_stack.insert(f);
            for (const std::string& g : targets(f)) {
                if (order.count(g) == 0) {
                    visit(g);
                    low[f] = std::min(low[f], low[g]);
                } else if (on_stack.count(g) != 0) {
                    low[f] = std::min(low[f], order[g]);
                }
            }
            // f is not the root of its component: it stays on the stack until the root is reached,
            // which then takes all the members off together.
            if (low[f] != order[f]) {
                return;
            }
            std::set<std::string> members;
            std::string g;
            do {
                g = stack.back();
                stack.pop_back();
                on_stack.erase(g);
                members.insert(g);
            } while (g != f);
            // A component of one function is a cycle only if that function calls itself; otherwise
            // it is an ordinary function and needs no recursion count.
            const bool cyclic = members.size() > 1 || targets(f).count(f) != 0;
            // All members share one figure, since a cycle can be entered at any of them and each
            // can reach the others.
            oracle_figure common;
            std::uint64_t inner = 0;
            std::uint64_t deepest_exit = 0;
            std::uint64_t count = 0;
            for (const std::string& m : members) {
                const std::uint64_t frame = frame_of(m, common);
                if (unknown(m)) {
                    common.bounded = false;
                    common.reasons.insert("unknown_call");
                }
                // A member may also be the last function on the path, so its way out is at least
                // its own frame even when it calls nothing outside the component.
                std::uint64_t exit = frame;
                for (const std::string& t : targets(m)) {
                    if (members.count(t) != 0) {
                        // Only the frames of members that call back into the component are taken
                        // for the repeated rounds.
                        inner = std::max(inner, frame);
                        continue;
                    }
                    const oracle_figure& d = result.at(t);
                    // A callee without a bound makes the whole component unbounded, and its
                    // reasons are passed up, so a function can carry reasons that arise far below
                    // it.
                    if (!d.bounded) {
                        common.bounded = false;
                        common.reasons.insert(d.reasons.begin(), d.reasons.end());
                    }
                    exit = std::max(exit, frame + d.bytes);
                }
                deepest_exit = std::max(deepest_exit, exit);
                count = std::max(count, bound_of(notes.recursion, m));
            }
            // For a cycle with count 5, an inner frame of 32 and a deepest way out of 48, the
            // figure set next is 4 * 32 + 48 = 176 bytes. Without a count the repeated rounds add
            // nothing, and the figure must be marked unbounded.
            if (cyclic && count == 0) {
                common.bounded = false;
                common.reasons.insert("recursion");
            }
            common.bytes =
                cyclic ? (count > 0 ? count - 1 : 0) * inner + deepest_exit : deepest_exit;
            for (const std::string& m : members) {
                result[m] = common;
            }
        };
        // Starts from every function with a frame, not just the entry points, so functions nobody
        // calls get a figure too. Those already visited as callees are skipped.
        for (const auto& [name, frame] : frames) {
            if (order.count(name) == 0) {
                visit(name);
            }
        }
        return result;
    }
};

// The program of tasks.c and isr.c built at one optimisation level.
struct built_program {
    // Holds the objects, the image and GCC's .su and .ci files, and later the notes and figures
    // that analyse() writes. It is declared before `image`, whose path lies inside it.
    test_support::temp_dir dir;
    std::string image;
    explicit built_program(const std::string& level) {
        image = test_support::build_image(dir.path(), "program.elf",
                                          {test_support::stackdepth_fixture("tasks.c"),
                                           test_support::stackdepth_fixture("isr.c")},
                                          {level, "-fstack-usage", "-fcallgraph-info=su"});
    }
};

// stackdepth's JSON of a run on the image, with --entry 'isr_*' and the annotations given.
json analyse(const built_program& program, const std::string& annotations,
             int expected_status = 0) {
    std::vector<std::string> args = {test_support::program("stackdepth"), "--entry", "isr_*",
                                     "--json", program.dir.file("figures.json")};
    if (!annotations.empty()) {
        // Without annotations the option is left out altogether, so stackdepth is not given an
        // empty file.
        test_support::write_file(program.dir.file("notes.txt"), annotations);
        args.insert(args.end(), {"--annotations", program.dir.file("notes.txt")});
    }
    args.push_back(program.image);
    const auto r = test_support::run(args);
    EXPECT_EQ(r.status, expected_status) << r.out << r.err;
    // The last argument turns off parse exceptions: malformed output yields a discarded value
    // instead of a throw at this point.
    return json::parse(test_support::read_file(program.dir.file("figures.json")).value_or("{}"),
                       nullptr, false);
}

// A missing "functions" array gives an empty map. Functions of the same name collapse into one,
// which the size comparison in the frame test would show.
std::map<std::string, json> by_name(const json& figures) {
    std::map<std::string, json> out;
    for (const json& f : figures.value("functions", json::array())) {
        out[f["name"].get<std::string>()] = f;
    }
    return out;
}

// Taken from GCC's graph for the level at hand, because inlining can move an indirect call from
// one function into another.
std::set<std::string> indirect_callers(const gcc_oracle& gcc) {
    std::set<std::string> out;
    for (const auto& [f, calls] : gcc.callees) {
        if (calls.count(indirect_node) != 0) {
            out.insert(f);
        }
    }
    return out;
}

// The parameter is the optimisation flag itself, passed on to the compiler as it stands.
class StackdepthOracle : public ::testing::TestWithParam<std::string> {};

TEST_P(StackdepthOracle, FramesEqualStackUsage) {
    const built_program program(GetParam());
    const gcc_oracle gcc(program.dir.path());
    const auto functions = by_name(analyse(program, ""));
    ASSERT_FALSE(gcc.frames.empty());
    // Equal sizes together with the lookup of each .su name below mean that the two sets of names
    // are the same; the lookup alone would miss extra functions on stackdepth's side.
    EXPECT_EQ(functions.size(), gcc.frames.size()) << "every function of the image has a .su line";
    for (const auto& [name, frame] : gcc.frames) {
        ASSERT_EQ(functions.count(name), 1u) << name;
        const json& f = functions.at(name);
        EXPECT_EQ(f["status"], "analysed") << name;
        EXPECT_EQ(f["frame"], frame.first) << name;
        EXPECT_EQ(f["dynamic"], frame.second) << name;
    }
    // The fixture holds what the frames must show, at every level.
    EXPECT_EQ(gcc.frames.at("big_local").first >= 40000, true);
    // These checks look at the fixture rather than at stackdepth: without a large, a dynamic and
    // an empty frame in it, the comparison above could pass without trying those cases.
    EXPECT_TRUE(gcc.frames.at("vla").second);
    EXPECT_EQ(gcc.frames.at("leaf").first, GetParam() == "-O0" ? 8u : 0u);
}

TEST_P(StackdepthOracle, CallsEqualCallGraph) {
    const built_program program(GetParam());
    const gcc_oracle gcc(program.dir.path());
    const auto functions = by_name(analyse(program, ""));
    for (const auto& [name, frame] : gcc.frames) {
        std::set<std::string> expected;
        bool expected_indirect = false;
        if (gcc.callees.count(name) != 0) {
            for (const std::string& c : gcc.callees.at(name)) {
                if (c == indirect_node) {
                    expected_indirect = true;
                } else {
                    expected.insert(c);
                }
            }
        }
        // Collected in a set, as on GCC's side: stackdepth may list several call sites with the
        // same target.
        std::set<std::string> found;
        bool found_indirect = false;
        for (const json& call : functions.at(name)["calls"]) {
            const std::string kind = call["kind"];
            // A tail call through a pointer is a jump in the machine code but still a call in
            // GCC's graph, so both kinds count as reaching the indirect node.
            if (kind == "indirect_call" || kind == "indirect_jump") {
                found_indirect = true;
                continue;
            }
            EXPECT_NE(kind, "stray_jump") << name;
            for (const json& t : call["targets"]) {
                found.insert(t.get<std::string>());
            }
        }
        EXPECT_EQ(found, expected) << name;
        EXPECT_EQ(found_indirect, expected_indirect) << name;
    }
    // Some function reaches the table through a pointer, at every level.
    EXPECT_FALSE(indirect_callers(gcc).empty());
}

TEST_P(StackdepthOracle, DepthsEqualCallGraphWithAnnotations) {
    const built_program program(GetParam());
    const gcc_oracle gcc(program.dir.path());
    oracle_notes notes;
    // These cover every cause of an unbounded stack that the oracle knows: unknown targets,
    // recursion and a dynamic frame. Dropping one would trip the ASSERT on `bounded` below.
    notes.indirect_targets = {"op_a", "op_b"};
    notes.recursion = {{"fact", 5}, {"is_*", 3}};
    notes.frame = {{"vla", 96}};
    const json figures = analyse(program, notes.file_text(indirect_callers(gcc)));
    const auto expected = gcc.depths(notes);
    const auto functions = by_name(figures);
    for (const auto& [name, figure] : expected) {
        ASSERT_TRUE(figure.bounded) << name;
        EXPECT_EQ(functions.at(name)["depth"], figure.bytes) << name;
    }
    // The entry points: the ELF entry and the two handlers, each path adding up.
    std::vector<std::string> entries;
    for (const json& e : figures["entries"]) {
        const std::string name = e["function"];
        entries.push_back(name);
        EXPECT_EQ(e["depth"], expected.at(name).bytes) << name;
        // The frames along the reported path must add up to the depth, so a path through a cycle
        // has to account for the repeated rounds in its steps.
        std::uint64_t sum = 0;
        for (const json& step : e["path"]) {
            sum += step["frame"].get<std::uint64_t>();
        }
        EXPECT_EQ(sum, expected.at(name).bytes) << name;
    }
    // Compares the order as well as the names. Only the handlers match --entry 'isr_*'; _start
    // must be there without being asked for.
    EXPECT_EQ(entries, (std::vector<std::string>{"_start", "isr_timer", "isr_uart"}));
    // The large local array is on the deepest path of the ELF entry.
    EXPECT_GT(expected.at("_start").bytes, 40000u);
}

TEST_P(StackdepthOracle, UnboundedWithoutAnnotations) {
    const built_program program(GetParam());
    const gcc_oracle gcc(program.dir.path());
    const json figures = analyse(program, "");
    // Empty notes give no targets, counts or bounds, matching the run without an annotations file.
    const auto expected = gcc.depths(oracle_notes{});
    const auto functions = by_name(figures);
    std::size_t unbounded = 0;
    for (const auto& [name, figure] : expected) {
        const json& f = functions.at(name);
        // stackdepth must write null exactly where the oracle finds no bound, so both a missed and
        // a needless "unbounded" fail.
        EXPECT_EQ(f["depth"].is_null(), !figure.bounded) << name;
        if (figure.bounded) {
            EXPECT_EQ(f["depth"], figure.bytes) << name;
        }
        unbounded += figure.bounded ? 0 : 1;
    }
    // Guards against a fixture, or a level, in which everything is bounded and the test would
    // prove nothing.
    EXPECT_GT(unbounded, 0u);
    for (const json& e : figures["entries"]) {
        const oracle_figure& figure = expected.at(e["function"].get<std::string>());
        EXPECT_EQ(e["bounded"], figure.bounded) << e["function"];
        if (!figure.bounded) {
            // stackdepth names one reason while the oracle gathers all that apply, so the reported
            // one only has to be among them.
            EXPECT_EQ(figure.reasons.count(e["unbounded"]["reason"].get<std::string>()), 1u)
                << e.dump();
        }
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the leading dash is
// cut off: "-Os" becomes "Os".
INSTANTIATE_TEST_SUITE_P(Levels, StackdepthOracle, ::testing::Values("-O0", "-Os", "-O2"),
                         [](const auto& info) { return info.param.substr(1); });

}  // namespace
