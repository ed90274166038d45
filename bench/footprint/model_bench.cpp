// Timed runs of the footprint model on large inputs: the placement of N symbols into 50
// sections by the flat analysis (the mapping's symbols sorted, merged with the listing's,
// each handed to its section, the blocks built). Each run is its own process, so that its
// peak resident size belongs to that run alone.
//   model_bench place N [THREADS]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/work_threads.h"
#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/usage_analysis.h"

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
// without a size or one of size 0, like a real image. Every third comes from the output
// mapping (in the order of the file), the others from the listing.
struct made {
    std::string name;
    std::uint32_t start;
    std::uint32_t size;
    bool sized;
};
made make_symbol(std::uint32_t i, std::uint32_t& address) {
    made m{(i % 4 == 0 ? "module_component__variable_" : "v_") + std::to_string(i),
           0x80000000u | address, 4 + (i % 4) * 4, true};
    if (i % 97 == 0 && i % 3 == 0) {
        m.sized = false;
    } else if (i % 89 == 0) {
        m.size = 0;
    }
    address += (i % 7 == 0) ? m.size + 8 : (i % 11 == 0 ? m.size / 2 : m.size);
    return m;
}

int run_place(std::uint32_t n, unsigned threads) {
    // The configuration goes into a file of the environment's temporary directory, removed
    // once it is read.
    const char* const tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : P_tmpdir) + "/model_bench_XXXXXX";
    char* const cfg_path = pattern.data();
    const int fd = mkstemp(cfg_path);
    if (fd < 0) {
        std::perror("model_bench");
        return 1;
    }
    const std::string text =
        "NON_APP_SECTION_REGEX : ^x$\nSYMBOL_REGEX : ^x$\nFREE_FLASH_SECTION : "
        ".FREE_FLASH\nFREE_RAM_SECTION : "
        ".FREE_RAM\nPROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x80000\n"
        "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x4000000\n"
        "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x3000\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror("model_bench");
        return 1;
    }
    close(fd);
    const config cfg(cfg_path, "readelf", "app.elf");
    unlink(cfg_path);

    const long before = peak_kib();
    symbol_list mapped;
    name_store listed_names;
    listed_list listed;
    std::uint32_t address = 0x1000;
    for (std::uint32_t i = 0; i < n; ++i) {
        const made m = make_symbol(i, address);
        if (i % 3 == 0) {
            symbol s(mapped.names.add(m.name), m.start, element_source::output_mapping);
            if (m.sized) {
                s.set_size(m.size);
            }
            mapped.symbols.push_back(s);
        } else {
            listed.push_back({listed_symbol::key_of(m.start & memory_area::physical_mask, m.size),
                              listed_names.add(m.name)});
        }
    }
    std::sort(listed.begin(), listed.end());
    std::vector<section> sections;
    const std::uint32_t span = (address - 0x1000) / section_count + 1;
    static const char* const names[] = {".R1_CHK_VAR", ".R2_CHK_VAR", ".R_S_CST", ".NR_FN",
                                        ".NR_VAR"};
    for (int k = 0; k < section_count; ++k) {
        section s(std::string(names[k % 5]) + "_" + std::to_string(k), 0x1000 + k * span);
        s.set_size(span);
        s.set_source(element_source::ram);
        sections.push_back(s);
    }
    const auto t0 = std::chrono::steady_clock::now();
    usage_analysis analysis(cfg);
    analysis.take_mapping(std::move(mapped), threads);
    analysis.place_symbols(std::move(listed), std::move(sections), threads);
    analysis.build_section_memory();
    analysis.count_usage();
    const double spent = seconds_since(t0);
    const long peak = peak_kib();
    std::uint64_t used = 0;
    std::size_t blocks = 0;
    for (const section& s : analysis.result().sections) {
        used += s.get_used_size();
        blocks += s.get_symbols_memory().get_blocks().size();
    }
    std::printf(
        "footprint model: %8u symbols placed into %d sections on %u threads: %.3f s (%.0f ns "
        "per symbol), %zu unplaced, %zu symbol blocks, used %llu bytes, peak %.0f bytes per "
        "symbol\n",
        n, section_count, threads, spent, spent * 1e9 / n, analysis.result().unplaced.size(),
        blocks, static_cast<unsigned long long>(used), double(peak - before) * 1024.0 / n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::string(argv[1]) != "place") {
        std::fputs("usage: model_bench place N [THREADS]\n", stderr);
        return 2;
    }
    const auto n = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (n == 0) {
        std::fputs("model_bench: N must be a positive count\n", stderr);
        return 2;
    }
    const unsigned threads = argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                       : tools::usable_cores();
    return run_place(n, threads == 0 ? 1 : threads);
}
