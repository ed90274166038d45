#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/pass_failure.h"
#include "footprint/readelf_listing.h"
#include "footprint/section.h"
#include "footprint/symbol_pass.h"

namespace footprint {

// The two readelf listings of a run, read ahead of their turn: started once the
// configuration is read, so that they list while the output mapping is read.
//
// A background thread runs the steps of the two listing passes in their own order and keeps
// every outcome: the section listing is started when its checks pass, the symbol listing as
// soon as the section listing shows a line of a section table (so the two readelf run at
// once), and the symbol listing is read when the section pass succeeded and SYMBOL_REGEX
// compiles; otherwise it is ended unseen. The run shows
// nothing of it until it reaches the place of each pass (check_sections, check_symbols):
// there readelf's held standard error is passed on and a failure is reported, as reading the
// listing there would have shown them. On any earlier end of the run (tools::fail or finish)
// readelf is ended and reaped and the threads are joined before the message.
//
// The symbol listing is cut into parts of whole lines that are read on up to `threads`
// threads and put back in listing order; the result does not depend on the thread count.
class listing_pipeline {
  public:
    listing_pipeline(const config& cfg, unsigned threads);
    ~listing_pipeline();
    listing_pipeline(const listing_pipeline&) = delete;
    listing_pipeline& operator=(const listing_pipeline&) = delete;

    // The place of the section pass: passes its outcome on; ends the run on its failure.
    void check_sections();
    // The place of the symbol pass (after check_sections): the same.
    void check_symbols();

    // After check_symbols: the recorded sections in order, each once, and the kept symbols
    // of the listing, sorted (their names live as long as the pipeline).
    std::vector<section>& sections() { return sections_; }
    listed_list& symbols() { return sorted_; }

    // Ends readelf and the threads; nothing of the listings is shown any more.
    void stop();

  private:
    // A part of the symbol listing and what was read from it.
    struct part {
        std::string text;
        listed_symbols result;
        std::optional<pass_failure> failure;
    };
    enum class stage { reading, sections_done, all_done };

    void run();
    bool read_sections();
    // The symbol pass: readelf started, its listing read in parts, the parts gathered.
    void read_symbols();
    // Parts of whole lines handed to the reading threads (on one thread: read_in_one_part).
    void read_in_parts(const symbol_pass& pass);
    void read_in_one_part(const symbol_pass& pass);
    // The first failure of the parts in listing order, or their kept symbols, sorted.
    void gather_parts();
    // The sorted parts (`count` kept symbols in all) merged into the sorted symbols.
    void merge_parts(std::size_t count);
    void finish_stage(stage s);
    // Waits until the pass has reached `reached`, then shows what it holds: its early
    // failure, readelf's standard error, its failure (`listing` is read only after the wait).
    void show_pass(stage reached, const std::optional<pass_failure>& early,
                   const std::unique_ptr<readelf_listing>& listing,
                   const std::optional<pass_failure>& failure);
    // Makes `running` the readelf of `listing` that stop() ends; nullptr when none runs.
    enum class which { sections, symbols };
    bool publish(which listing, readelf_listing* running);
    void start_symbol_listing();
    // Ends the symbol listing's readelf unseen, when its pass does not come.
    void stop_symbol_listing();

    const config& cfg_;
    const unsigned threads_;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    stage stage_ = stage::reading;
    std::array<pid_t, 2> running_pids_{-1, -1};  // by `which`

    std::unique_ptr<readelf_listing> section_listing_;
    std::optional<pass_failure> section_early_;
    std::optional<pass_failure> section_failure_;  // the launch, a line or the end
    std::unique_ptr<readelf_listing> symbol_listing_;
    std::optional<pass_failure> symbol_early_;
    std::optional<pass_failure> symbol_failure_;

    std::vector<section> sections_;  // in order
    std::vector<std::unique_ptr<part>> parts_;
    listed_list sorted_;

    std::thread thread_;
};

}  // namespace footprint
