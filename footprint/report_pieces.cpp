#include "footprint/report_pieces.h"

#include "common/work_threads.h"

namespace footprint {

namespace {

// Symbols per piece: enough that a piece takes a thread a while, few enough that a few
// pieces per thread are held at once.
constexpr std::size_t piece_size = 4096;

}  // namespace

std::vector<report_piece> report_pieces(const memory<section>& sections,
                                        const symbol_set& unplaced) {
    std::vector<report_piece> pieces;
    std::size_t left = unplaced.size();
    for (auto it = unplaced.begin(); left > 0;) {
        report_piece p;
        p.opens = pieces.empty();
        p.count = std::min(left, piece_size);
        p.element_ = it;
        left -= p.count;
        p.closes = left == 0;
        for (std::size_t i = 0; i < p.count; ++i) {
            ++it;
        }
        pieces.push_back(p);
    }
    for (const block<section>& b : sections.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            const auto& blocks = sec.get_symbols_memory().get_blocks();
            report_piece p;
            p.owner = &sec;
            p.opens = true;
            p.block_ = blocks.begin();
            if (p.block_ != blocks.end()) {
                p.element_ = p.block_->get_memory_elements().begin();
            }
            for (auto bl = blocks.begin(); bl != blocks.end(); ++bl) {
                for (auto el = bl->get_memory_elements().begin();
                     el != bl->get_memory_elements().end(); ++el) {
                    if (p.count == piece_size) {
                        pieces.push_back(p);
                        p = report_piece();
                        p.owner = &sec;
                        p.block_ = bl;
                        p.element_ = el;
                    }
                    ++p.count;
                }
            }
            p.closes = true;
            pieces.push_back(p);
        }
    }
    return pieces;
}

void write_pieces(tools::output_file& out, const std::vector<report_piece>& pieces,
                  unsigned threads,
                  const std::function<void(std::string&, const report_piece&)>& format) {
    const std::size_t wave = threads > 1 ? std::size_t{threads} * 4 : 1;
    std::vector<std::string> texts(std::min(wave, pieces.size()));
    for (std::size_t first = 0; first < pieces.size(); first += wave) {
        const std::size_t n = std::min(wave, pieces.size() - first);
        tools::parallel_for(n, threads, [&](std::size_t i) {
            texts[i].clear();
            format(texts[i], pieces[first + i]);
        });
        for (std::size_t i = 0; i < n; ++i) {
            out.write(texts[i]);
        }
    }
}

}  // namespace footprint
