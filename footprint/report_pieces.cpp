#include "footprint/report_pieces.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>

#include "common/work_threads.h"

namespace footprint {

namespace {

// Symbols per piece: enough that a piece takes a thread a while, few enough that a few
// pieces per thread are held at once.
constexpr std::size_t piece_size = 4096;

}  // namespace

namespace {

// Appends the pieces of `symbols`, at most piece_size each; at least one piece.
void cut(std::vector<report_piece>& pieces, const section* owner, std::span<const symbol> symbols) {
    std::size_t first = 0;
    do {
        report_piece p;
        p.owner = owner;
        p.opens = first == 0;
        p.symbols = symbols.subspan(first, std::min(piece_size, symbols.size() - first));
        first += p.symbols.size();
        p.closes = first == symbols.size();
        pieces.push_back(p);
    } while (first < symbols.size());
}

}  // namespace

std::vector<report_piece> report_pieces(const memory<section>& sections,
                                        std::span<const symbol> unplaced) {
    std::vector<report_piece> pieces;
    if (!unplaced.empty()) {
        cut(pieces, nullptr, unplaced);
    }
    for (const section& sec : sections.get_elements()) {
        cut(pieces, &sec, sec.get_symbols_memory().get_elements());
    }
    return pieces;
}

namespace {

// Every piece formatted and written at its place by the thread that formats it: a piece's
// place is known once the pieces before it are formatted (the threads take them in order),
// not written, so no thread waits for another one's write.
void write_at_offsets(tools::output_file& out, const std::vector<report_piece>& pieces,
                      unsigned threads,
                      const std::function<void(std::string&, const report_piece&)>& format) {
    const std::uint64_t start = out.written_so_far();
    // ends[i]: where the text of piece i ends, from `start`; -1 until it is formatted.
    std::vector<std::atomic<std::int64_t>> ends(pieces.size());
    for (std::atomic<std::int64_t>& end : ends) {
        end.store(-1, std::memory_order_relaxed);
    }
    tools::parallel_for(pieces.size(), threads, [&](std::size_t i) {
        thread_local std::string text;
        text.clear();
        format(text, pieces[i]);
        std::int64_t begin = 0;
        if (i > 0) {
            ends[i - 1].wait(-1, std::memory_order_acquire);
            begin = ends[i - 1].load(std::memory_order_acquire);
        }
        ends[i].store(begin + static_cast<std::int64_t>(text.size()), std::memory_order_release);
        ends[i].notify_all();
        out.write_at(start + static_cast<std::uint64_t>(begin), text);
        if (text.capacity() > 4 * text.size() + (std::size_t{1} << 20)) {
            std::string().swap(text);  // a piece far larger than the next ones: not held
        }
    });
    out.continue_at(start + static_cast<std::uint64_t>(ends.empty() ? 0 : ends.back().load()));
}

}  // namespace

void write_pieces(tools::output_file& out, const std::vector<report_piece>& pieces,
                  unsigned threads,
                  const std::function<void(std::string&, const report_piece&)>& format) {
    if (threads > 1 && out.at_offsets()) {
        write_at_offsets(out, pieces, threads, format);
        return;
    }
    // A piece per thread: the texts of two waves are held at once (of a million symbols'
    // JSON report, four pieces per thread held 150 MB).
    const std::size_t wave = threads > 1 ? std::size_t{threads} : 1;
    // Two waves of texts: the next one is formatted on the helper threads while this thread
    // writes the one before it.
    std::vector<std::string> writing(std::min(wave, pieces.size()));
    std::vector<std::string> formatting(writing.size());
    const auto format_wave = [&](std::vector<std::string>& texts, std::size_t first, unsigned on) {
        const std::size_t n = std::min(wave, pieces.size() - first);
        tools::parallel_for(n, on, [&](std::size_t i) {
            texts[i].clear();
            format(texts[i], pieces[first + i]);
        });
    };
    if (!pieces.empty()) {
        format_wave(writing, 0, threads);
    }
    for (std::size_t first = 0; first < pieces.size(); first += wave) {
        const std::size_t next = first + wave;
        std::thread ahead;
        if (threads > 1 && next < pieces.size()) {
            try {
                ahead = std::thread(format_wave, std::ref(formatting), next, threads - 1);
            } catch (const std::system_error&) {
                // No thread to spare: the next wave is formatted after this one is written.
            }
        }
        // Joined however this scope is left (a write error may end the run here).
        const struct joiner {
            std::thread& thread;
            ~joiner() {
                if (thread.joinable()) {
                    thread.join();
                }
            }
        } join_ahead{ahead};
        const std::size_t n = std::min(wave, pieces.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            out.write(writing[i]);
        }
        if (ahead.joinable()) {
            ahead.join();
        } else if (next < pieces.size()) {
            format_wave(formatting, next, threads);
        }
        writing.swap(formatting);
    }
}

}  // namespace footprint
