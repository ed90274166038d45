// Timed runs of the footprint model on large inputs: block grouping of ascending symbols in one
// memory<symbol>, and the placement of a symbol set into sections. Each run is its own process,
// so that its peak resident size belongs to that run alone.
//   model_bench insert N    N ascending symbols into one memory<symbol>
//   model_bench place N     N symbols (a symbol set, as the readers build it) into 50 sections
//   model_bench walk N      the same placement by the written walk, which copies a section for
//                           every symbol it is offered (keep N small)

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "footprint/memory.h"
#include "footprint/section.h"
#include "footprint/section_index.h"
#include "footprint/symbol.h"

using namespace footprint;

namespace {

constexpr int section_count = 50;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The i-th of n symbols: mostly 4 to 16 bytes, now and then a gap, an overlap, a symbol
// without a size or one of size 0, like the listing of a real image. A quarter of the names
// are longer than the strings' inline buffer.
symbol make_symbol(std::uint32_t i, std::uint32_t& address) {
    std::string name = (i % 4 == 0 ? "module_component__variable_" : "v_") + std::to_string(i);
    symbol s(name, 0x80000000u | address);
    const std::uint32_t size = 4 + (i % 4) * 4;
    if (i % 97 == 0) {
        // no size
    } else if (i % 89 == 0) {
        s.set_size(0);
    } else {
        s.set_size(size);
    }
    s.set_source(i % 3 == 0 ? "[B] output mapping" : "[C] elf file");
    address += (i % 7 == 0) ? size + 8 : (i % 11 == 0 ? size / 2 : size);
    return s;
}

int run_insert(std::uint32_t n) {
    // The symbols are made on the fly, so that the peak is the memory's own; making them
    // alone is timed first and taken off.
    std::uint32_t address = 0x1000;
    auto t0 = std::chrono::steady_clock::now();
    std::uint64_t check = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        check += make_symbol(i, address).get_size();
    }
    const double making = seconds_since(t0);
    const long before = peak_kib();
    memory<symbol> m;
    address = 0x1000;
    t0 = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < n; ++i) {
        m.insert(make_symbol(i, address));
    }
    const double spent = seconds_since(t0) - making;
    const long peak = peak_kib();
    std::printf(
        "footprint model: %8u ascending symbols into one memory<symbol>: %.3f s (%.0f ns per "
        "symbol; making them: %.3f s more), %zu blocks, used %u bytes, peak %.0f bytes per "
        "symbol%s\n",
        n, spent, spent * 1e9 / n, making, m.get_blocks().size(), m.get_used_size(),
        double(peak - before) * 1024.0 / n, check == 0 ? " (no sizes?)" : "");
    return 0;
}

section_set make_sections(std::uint32_t n, std::uint32_t& address_end) {
    // Lay the symbols out once to learn where they end, then cut that span into sections.
    std::uint32_t address = 0x1000;
    for (std::uint32_t i = 0; i < n; ++i) {
        make_symbol(i, address);
    }
    address_end = address;
    section_set sections;
    const std::uint32_t span = (address - 0x1000) / section_count + 1;
    static const char* const names[] = {".R1_CHK_VAR", ".R2_CHK_VAR", ".R_S_CST", ".NR_FN",
                                        ".NR_VAR"};
    for (int k = 0; k < section_count; ++k) {
        section s(std::string(names[k % 5]) + "_" + std::to_string(k), 0x1000 + k * span);
        s.set_size(span);
        s.set_source("RAM");
        sections.insert(s);
    }
    return sections;
}

symbol_set make_symbol_set(std::uint32_t n) {
    symbol_set symbols;
    std::uint32_t address = 0x1000;
    for (std::uint32_t i = 0; i < n; ++i) {
        symbols.insert(symbols.end(), make_symbol(i, address));
    }
    return symbols;
}

int run_place(std::uint32_t n, bool written_walk) {
    const long before = peak_kib();
    std::uint32_t end = 0;
    section_set sections = make_sections(n, end);
    symbol_set symbols = make_symbol_set(n);
    std::size_t placed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (written_walk) {
        for (const auto& s : symbols) {
            for (auto it = sections.begin(); it != sections.end(); ++it) {
                section copy = *it;
                if (copy.try_insert(s)) {
                    sections.erase(it);
                    sections.insert(copy);
                    ++placed;
                    break;
                }
            }
        }
    } else {
        section_index index(sections);
        // The symbols are handed over as the set yields them; nodes are moved, not copied.
        while (!symbols.empty()) {
            auto node = symbols.extract(symbols.begin());
            if (index.place(sections, std::move(node.value())) != nullptr) {
                ++placed;
            }
        }
    }
    const double spent = seconds_since(t0);
    const long peak = peak_kib();
    std::uint64_t used = 0;
    for (const auto& s : sections) {
        used += s.get_used_size();
    }
    std::printf(
        "footprint model: %8u symbols placed into %d sections%s: %.3f s (%.0f ns per symbol), "
        "%zu placed, used %llu bytes, peak %.0f bytes per symbol\n",
        n, section_count, written_walk ? " by the written walk" : "", spent, spent * 1e9 / n,
        placed, static_cast<unsigned long long>(used), double(peak - before) * 1024.0 / n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: model_bench insert|place|walk N\n", stderr);
        return 2;
    }
    const std::string what = argv[1];
    const auto n = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (n == 0) {
        std::fputs("model_bench: N must be a positive count\n", stderr);
        return 2;
    }
    if (what == "insert") {
        return run_insert(n);
    }
    if (what == "place" || what == "walk") {
        return run_place(n, what == "walk");
    }
    std::fputs("usage: model_bench insert|place|walk N\n", stderr);
    return 2;
}
