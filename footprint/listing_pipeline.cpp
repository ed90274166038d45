#include "footprint/listing_pipeline.h"

#include <signal.h>

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/work_threads.h"
#include "footprint/give_back.h"
#include "footprint/section_pass.h"
#include "footprint/symbol_pass.h"

namespace footprint {

namespace {

// The sizes of the parts of the symbol listing: from the first, doubling up to the last.
constexpr std::size_t first_part_size = 512;
constexpr std::size_t last_part_size = std::size_t{1} << 20;

// The pipeline of the run, ended by tools::fail and tools::finish before they print.
listing_pipeline* active = nullptr;

void stop_active() {
    if (active != nullptr) {
        active->stop();
    }
}

[[noreturn]] void report(const std::optional<pass_failure>& failure) {
    const pass_failure copy = *failure;
    copy.report();
}

}  // namespace

listing_pipeline::listing_pipeline(const config& cfg, unsigned threads)
    : cfg_(cfg), threads_(threads > 0 ? threads : 1) {
    active = this;
    tools::set_cleanup_handler(&stop_active);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        run();  // no thread to spare: the listings are read now, and still shown at their places
    }
}

listing_pipeline::~listing_pipeline() {
    stop();
    if (active == this) {
        active = nullptr;
        tools::set_cleanup_handler(nullptr);
    }
}

void listing_pipeline::stop() {
    stopping_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const pid_t pid : running_pids_) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

bool listing_pipeline::publish(which listing, readelf_listing* running) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The process id is given up before readelf is reaped, so that stop() never signals a
    // process id that may have been reused.
    pid_t& pid = running_pids_[static_cast<std::size_t>(listing)];
    pid = running != nullptr ? running->pid() : -1;
    if (stopping_ && pid > 0) {
        ::kill(pid, SIGKILL);
    }
    return !stopping_;
}

void listing_pipeline::finish_stage(stage s) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stage_ = s;
    changed_.notify_all();
}

void listing_pipeline::run() {
    if (read_sections()) {
        read_symbols();
    }
    finish_stage(stage::all_done);
}

bool listing_pipeline::read_sections() {
    section_pass pass(cfg_);
    if (pass.before_listing()) {
        section_early_ = pass.before_listing();
        finish_stage(stage::sections_done);
        return false;
    }
    section_listing_ = std::make_unique<readelf_listing>(cfg_, "-S");
    if (!section_listing_->launched()) {
        section_failure_ = section_listing_->launch_failure();
        finish_stage(stage::sections_done);
        return false;
    }
    const bool going = publish(which::sections, section_listing_.get());
    const std::string& command = section_listing_->command();
    std::string_view lines;
    while (going && section_listing_->next_lines(lines)) {
        tools::for_each_line(lines, [&](std::string_view line) {
            if (!section_failure_) {
                section_failure_ = pass.read_line(line, command);
            }
        });
        // The symbol listing runs at once, as soon as this one shows that it lists sections;
        // it shows nothing until its pass has its turn, so a failure of this one, here or
        // later, is all the run shows.
        if (!symbol_listing_ && pass.matched_any()) {
            start_symbol_listing();
        }
    }
    publish(which::sections, nullptr);
    section_listing_->finish();
    if (!section_failure_) {
        section_failure_ = pass.end(command);
    }
    const bool ok = going && !section_failure_ && !stopping_;
    if (ok) {
        sections_ = pass.take_sections();
    } else {
        stop_symbol_listing();
    }
    finish_stage(stage::sections_done);
    return ok;
}

void listing_pipeline::start_symbol_listing() {
    symbol_listing_ = std::make_unique<readelf_listing>(cfg_, "-s");
    if (symbol_listing_->launched()) {
        publish(which::symbols, symbol_listing_.get());
    }
}

void listing_pipeline::stop_symbol_listing() {
    if (symbol_listing_ && symbol_listing_->launched()) {
        publish(which::symbols, nullptr);
        symbol_listing_->stop();
    }
}

void listing_pipeline::read_symbols() {
    const symbol_pass pass(cfg_, sections_);
    if (pass.before_listing()) {
        symbol_early_ = pass.before_listing();
        stop_symbol_listing();
        return;
    }
    if (!symbol_listing_) {
        start_symbol_listing();
    }
    if (!symbol_listing_->launched()) {
        symbol_failure_ = symbol_listing_->launch_failure();
        return;
    }
    const bool going = publish(which::symbols, symbol_listing_.get());
    if (going) {
        read_in_parts(pass);
    }
    publish(which::symbols, nullptr);
    symbol_listing_->finish();
    if (!going || stopping_) {
        return;
    }
    gather_parts();
}

namespace {

// The parts of the symbol listing that wait for a reading thread.
template <class Part>
class part_queue {
  public:
    void push(Part* p) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            parts_.push_back(p);
        }
        changed_.notify_one();
    }
    // The next part; nullptr once the queue is closed and empty.
    Part* pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !parts_.empty(); });
        if (parts_.empty()) {
            return nullptr;
        }
        Part* p = parts_.front();
        parts_.pop_front();
        return p;
    }
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Part*> parts_;
    bool closed_ = false;
};

}  // namespace

void listing_pipeline::read_in_parts(const symbol_pass& pass) {
    const std::string& command = symbol_listing_->command();
    part_queue<part> queue;
    const auto work = [&] {
        symbol_pass::matcher matcher;
        while (part* p = queue.pop()) {
            if (!stopping_) {
                p->failure = pass.read_lines(p->text, command, matcher, p->result);
                // Sorted here, while readelf still lists: only the merge of the parts is left
                // for the end.
                std::sort(p->result.kept.begin(), p->result.kept.end());
            }
            std::string().swap(p->text);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the parts wait a little longer
        }
    }
    if (helpers.empty()) {
        read_in_one_part(pass);
        return;
    }
    // This thread copies the listing into parts as readelf writes it; a part ends at the
    // first line end from its size on. Parts are large enough that a thread spends its time
    // reading lines, small enough that the last one is soon done; the first ones are small,
    // so that the threads start at once (and a short listing is read in parts too).
    std::size_t part_size = first_part_size;
    std::string pending;
    const auto hand_over = [&] {
        parts_.push_back(std::make_unique<part>());
        parts_.back()->text.swap(pending);
        queue.push(parts_.back().get());
        part_size = std::min(part_size * 2, last_part_size);
    };
    std::string_view lines;
    while (!stopping_ && symbol_listing_->next_lines(lines)) {
        if (pending.empty()) {
            pending.reserve(part_size + part_size / 8);
        }
        pending.append(lines);
        while (pending.size() >= part_size) {
            const std::size_t lf = pending.find('\n', part_size - 1);
            if (lf == std::string::npos) {
                break;
            }
            if (lf + 1 == pending.size()) {
                hand_over();
                break;
            }
            std::string rest = pending.substr(lf + 1);
            pending.resize(lf + 1);
            hand_over();
            pending = std::move(rest);
        }
    }
    if (!pending.empty()) {
        hand_over();
    }
    queue.close();
    for (std::thread& t : helpers) {
        t.join();
    }
}

void listing_pipeline::read_in_one_part(const symbol_pass& pass) {
    const std::string& command = symbol_listing_->command();
    symbol_pass::matcher matcher;
    std::string_view lines;
    while (!stopping_ && symbol_listing_->next_lines(lines)) {
        // The listing is read where it lies.
        if (parts_.empty()) {
            parts_.push_back(std::make_unique<part>());
        }
        part& p = *parts_.back();
        if (!p.failure) {
            p.failure = pass.read_lines(lines, command, matcher, p.result);
        }
    }
}

void listing_pipeline::gather_parts() {
    // Listing order decides which failure shows: the first.
    std::size_t count = 0;
    for (const auto& p : parts_) {
        if (p->failure) {
            symbol_failure_ = p->failure;
            return;
        }
        count += p->result.kept.size();
    }
    if (parts_.size() == 1) {
        // Read on one thread: the one part is not sorted yet.
        sorted_ = std::move(parts_.front()->result.kept);
        tools::parallel_sort(sorted_.begin(), sorted_.end(), threads_, std::less<listed_symbol>());
        return;
    }
    // The merge is cut into slices merged from all parts at once, each straight to its place:
    // on any number of threads it holds less than merging pair by pair, whose merges take
    // buffers of their own (on two cores, a peak of 137 instead of 155 MB for a million
    // symbols), and takes no longer. Symbols of the listing that are equal under the ordering
    // are alike in every field, so the order the merge leaves them in does not show.
    merge_parts(count);
}

namespace {

// Merges the sorted `runs` into `out` on.
void merge_runs(std::vector<std::span<const listed_symbol>> runs, listed_symbol* out) {
    // A heap of the runs by their first element; the smallest on top.
    const auto after = [](const std::span<const listed_symbol>& a,
                          const std::span<const listed_symbol>& b) {
        return b.front() < a.front();
    };
    std::erase_if(runs, [](const std::span<const listed_symbol>& r) { return r.empty(); });
    std::make_heap(runs.begin(), runs.end(), after);
    while (!runs.empty()) {
        std::pop_heap(runs.begin(), runs.end(), after);
        std::span<const listed_symbol>& r = runs.back();
        *out++ = r.front();
        r = r.subspan(1);
        if (r.empty()) {
            runs.pop_back();
        } else {
            std::push_heap(runs.begin(), runs.end(), after);
        }
    }
}

}  // namespace

void listing_pipeline::merge_parts(std::size_t count) {
    // The merged order is cut into slices at keys of the largest part; every slice is merged
    // from all parts at once, on a thread of its own, straight to its place. Equal symbols
    // are alike in every field here too.
    if (parts_.empty()) {
        return;
    }
    std::vector<std::span<const listed_symbol>> runs;
    std::size_t largest = 0;
    for (const auto& p : parts_) {
        runs.emplace_back(p->result.kept);
        if (runs.back().size() > runs[largest].size()) {
            largest = runs.size() - 1;
        }
    }
    // Eight slices per thread: the slices merging at once hold their output beside the parts
    // they read until they end, so the smaller they are, the less is held twice.
    const std::size_t slices = std::max<std::size_t>(
        1, std::min<std::size_t>(std::size_t{threads_} * 8, runs[largest].size()));
    // cuts[s][r]: where slice s begins in run r.
    std::vector<std::vector<std::size_t>> cuts(slices + 1, std::vector<std::size_t>(runs.size()));
    std::vector<std::size_t> slice_first(slices + 1, 0);
    for (std::size_t s = 1; s <= slices; ++s) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (s == slices) {
                cuts[s][r] = runs[r].size();
            } else {
                const listed_symbol& at = runs[largest][runs[largest].size() * s / slices];
                cuts[s][r] = static_cast<std::size_t>(
                    std::lower_bound(runs[r].begin(), runs[r].end(), at) - runs[r].begin());
            }
            slice_first[s] += cuts[s][r];
        }
    }
    sorted_.resize(count);
    // What a slice took from the parts goes back to the system as it ends (the pages it
    // alone read), and so does what the slices before the first unmerged one took (the
    // pages they shared), so that the merged list grows as the parts shrink.
    std::mutex merged_mutex;
    std::vector<bool> merged(slices, false);
    std::size_t front = 0;
    tools::parallel_for(slices, threads_, [&](std::size_t s) {
        std::vector<std::span<const listed_symbol>> part_runs;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            part_runs.push_back(runs[r].subspan(cuts[s][r], cuts[s + 1][r] - cuts[s][r]));
        }
        merge_runs(part_runs, sorted_.data() + slice_first[s]);
        for (const std::span<const listed_symbol>& taken : part_runs) {
            give_back(taken.data(), taken.data() + taken.size());
        }
        const std::lock_guard<std::mutex> lock(merged_mutex);
        merged[s] = true;
        const std::size_t was = front;
        while (front < slices && merged[front]) {
            ++front;
        }
        if (front > was) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                // From the start of the part: a page is given back once the slices that
                // read it have all ended.
                give_back(runs[r].data(), runs[r].data() + cuts[front][r]);
            }
        }
    });
    for (const auto& p : parts_) {
        listed_list().swap(p->result.kept);
    }
}

void listing_pipeline::check_sections() {
    show_pass(stage::sections_done, section_early_, section_listing_, section_failure_);
}

void listing_pipeline::check_symbols() {
    show_pass(stage::all_done, symbol_early_, symbol_listing_, symbol_failure_);
    if (const auto failure = symbol_pass::end(!sorted_.empty())) {
        report(failure);
    }
}

void listing_pipeline::show_pass(stage reached, const std::optional<pass_failure>& early,
                                 const std::unique_ptr<readelf_listing>& listing,
                                 const std::optional<pass_failure>& failure) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stage_ >= reached; });
    }
    if (early) {
        report(early);
    }
    if (listing->launched()) {
        listing->release_stderr();
    }
    if (failure) {
        report(failure);
    }
}

}  // namespace footprint
