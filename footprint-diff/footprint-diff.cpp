// footprint-diff: compares two JSON reports of footprint, prints the old and new sizes of
// the memories, sections, blocks and symbols with the change, largest first, and checks
// the budgets given on the command line.
#include <iostream>
#include <string>
#include <thread>

#include "common/fatal.h"
#include "common/output_file.h"
#include "common/output_stream.h"
#include "footprint-diff/budget.h"
#include "footprint-diff/comparison.h"
#include "footprint-diff/diff_options.h"
#include "footprint-diff/report.h"
#include "footprint-diff/write_comparison.h"

int main(int argc, char** argv) {
    using namespace footprint_diff;
    const diff_options options(argc, argv);
    // The two reports are read at the same time; an error in the old one is reported first.
    loaded_report loaded_new;
    std::thread reading_new([&] { loaded_new = load_report(options.new_path); });
    loaded_report loaded_old = load_report(options.old_path);
    reading_new.join();
    for (const loaded_report* loaded : {&loaded_old, &loaded_new}) {
        if (!loaded->error.empty()) {
            tools::fatal(loaded->error);
        }
    }
    const report old_report = std::move(loaded_old.content);
    const report new_report = std::move(loaded_new.content);
    const comparison compared(old_report, new_report);
    const std::vector<budget_result> results =
        check_budgets(options.budgets, old_report, new_report);
    const comparison_page page{options.old_path, options.new_path, &compared, &results,
                               options.top};
    write_comparison(std::cout, page, false);
    if (!options.markdown_path.empty()) {
        // The two reports are the run's inputs: the Markdown file must not be one of them.
        const std::string message =
            "Error : cannot write the Markdown file " + options.markdown_path + "\n";
        tools::output_file markdown(options.markdown_path, {options.old_path, options.new_path},
                                    {stderr, message}, {stderr, message});
        tools::output_stream stream(markdown);
        write_comparison(stream, page, true);
        markdown.close();
    }
    bool exceeded = false;
    for (const budget_result& r : results) {
        exceeded = exceeded || !r.passed;
    }
    tools::finish(exceeded ? 2 : 0);
}
