// Annotation files of any content through stackdepth's reader, then resolved against a
// small set of functions (one with an indirect call) and used by the call graph, so that
// whatever the reader lets through is applied.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stackdepth/annotations.h"
#include "stackdepth/call_graph.h"

using namespace stackdepth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<function_symbol> functions = [] {
        std::vector<function_symbol> f(4);
        const char* names[] = {"main", "dispatch", "op_a", "isr_tick"};
        for (std::size_t i = 0; i < f.size(); ++i) {
            f[i].name = names[i];
            f[i].address = 0x1000 + 0x100 * static_cast<std::uint32_t>(i);
            f[i].size = 0x100;
        }
        f[0].aliases = {"start"};
        return f;
    }();
    static const std::vector<function_facts> facts = [] {
        std::vector<function_facts> f(4);
        f[0].sites.push_back({0x1010, site_kind::call, 1, 0, 16, false});
        f[1].sites.push_back({0x1120, site_kind::indirect_call, -1, 0, 8, false});
        f[1].sites.push_back({0x1130, site_kind::call, 0, 0, 8, false});
        f[1].dynamic = true;
        f[3].sites.push_back({0x1310, site_kind::indirect_jump, -1, 0, 0, true});
        return f;
    }();
    run_reader([&] {
        const annotations notes = annotations::parse(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.notes");
        const resolved_annotations resolved = notes.resolve(functions, facts);
        const call_graph graph(functions, facts, resolved);
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(functions.size()); ++f) {
            (void)graph.path(f);
            (void)graph.why(f);
        }
    });
    return 0;
}
