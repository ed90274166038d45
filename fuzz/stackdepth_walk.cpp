// Code of any content through stackdepth's decoder walk: the input is the code of a few
// functions at consecutive addresses (the first byte chooses the byte order and how the
// code is cut into functions), with some of its words taken as code addresses in data.
// Every function is walked, then the call graph, its paths and reasons are made from them.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "fuzz/fuzz_support.h"
#include "stackdepth/annotations.h"
#include "stackdepth/call_graph.h"
#include "stackdepth/frame_walk.h"

using namespace stackdepth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool big_endian = (data[0] & 1) != 0;
    const std::size_t pieces = 1 + (data[0] >> 1) % 8;
    const std::span<const std::uint8_t> code(data + 1, size - 1);
    const std::uint32_t base = 0x9d000000;
    std::vector<function_symbol> functions;
    const std::size_t words = code.size() / 4;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces && at < words; ++i) {
        const std::size_t length =
            i + 1 == pieces ? words - at : std::max<std::size_t>(1, words / pieces);
        function_symbol f;
        f.name = "f" + std::to_string(i);
        f.address = base + static_cast<std::uint32_t>(4 * at);
        f.size = static_cast<std::uint32_t>(4 * length);
        f.code = code.subspan(4 * at, 4 * length);
        f.mode = i == 3 ? isa::micromips : isa::mips32;
        functions.push_back(f);
        at += length;
    }
    // Every eighth word, as an address in the code, is held in data (jump tables).
    std::vector<std::uint32_t> pointers;
    for (std::size_t w = 0; w < words; w += 8) {
        pointers.push_back(base + 4 * static_cast<std::uint32_t>(code[4 * w] % (words + 1)));
    }
    std::sort(pointers.begin(), pointers.end());
    pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
    run_reader([&] {
        frame_walk walker(functions, pointers, big_endian);
        std::vector<function_facts> facts;
        for (std::size_t f = 0; f < functions.size(); ++f) {
            facts.push_back(walker.walk(f));
        }
        const annotations notes =
            annotations::parse("calls f0 f*\nrecursion f1 3\nframe f* 64\n", "fuzz.notes");
        const resolved_annotations resolved = notes.resolve(functions, facts);
        const call_graph graph(functions, facts, resolved);
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(functions.size()); ++f) {
            std::uint64_t sum = 0;
            for (const path_step& step : graph.path(f)) {
                sum += step.frame;
            }
            // A bounded depth is the sum of its path's frames.
            if (graph.depth(f).bounded && sum != graph.depth(f).bytes &&
                graph.depth(f).bytes != std::numeric_limits<std::uint64_t>::max()) {
                __builtin_trap();
            }
            (void)graph.why(f);
        }
    });
    return 0;
}
