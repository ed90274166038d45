// footprint-diff: compares two JSON reports of footprint and checks the budgets given on
// the command line: the verdict first, then the memories, then what changed, largest
// change first; the same as Markdown and as JSON on request.
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "common/fatal.h"
#include "common/output_file.h"
#include "common/output_stream.h"
#include "footprint-diff/budget.h"
#include "footprint-diff/comparison.h"
#include "footprint-diff/diff_options.h"
#include "footprint-diff/report.h"
#include "footprint-diff/stack_comparison.h"
#include "footprint-diff/stack_figures.h"
#include "footprint-diff/write_comparison.h"

namespace {

// Two JSON files of stackdepth: their stack depths compared, with the stack's growth budget.
// The exit status.
int compare_stacks(const footprint_diff::diff_options& options) {
    using namespace footprint_diff;
    if (!options.budgets.empty()) {
        tools::fatal(
            "Error : --max-use, --max-growth and --require-equal-replicas budget the "
            "memories of footprint reports; " +
            options.old_path + " and " + options.new_path +
            " are stack figures of stackdepth (--max-stack-growth budgets them)");
    }
    if (!options.json_path.empty()) {
        tools::fatal(
            "Error : --json writes comparisons of footprint reports; stack figures of "
            "stackdepth are compared as text and Markdown only");
    }
    const stack_figures old_figures = stack_figures::read(options.old_path);
    const stack_figures new_figures = stack_figures::read(options.new_path);
    const stack_comparison compared(old_figures, new_figures, options.stack_growth, options.all);
    std::unique_ptr<tools::output_file> markdown = tools::open_optional_output(
        options.markdown_path, "Markdown", {options.old_path, options.new_path});
    compared.write(std::cout, false);
    if (markdown) {
        tools::output_stream stream(*markdown);
        compared.write(stream, true);
        stream.flush();
        markdown->close();
    }
    return compared.passed() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace footprint_diff;
    const diff_options options(argc, argv);
    if (stack_figures::recognise(options.old_path) || stack_figures::recognise(options.new_path)) {
        tools::finish(compare_stacks(options));
    }
    if (!options.stack_growth.text.empty()) {
        tools::fatal("Error : --max-stack-growth compares the JSON files of stackdepth; " +
                     options.old_path + " and " + options.new_path +
                     " are no stack figures of stackdepth");
    }
    // The two reports are read at the same time; an error in the old one is reported first.
    loaded_report loaded_new;
    std::thread reading_new;
    try {
        reading_new = std::thread([&] { loaded_new = load_report(options.new_path); });
    } catch (const std::system_error&) {
        // No thread to be had: the new report is read after the old one.
    }
    loaded_report loaded_old = load_report(options.old_path);
    if (reading_new.joinable()) {
        reading_new.join();
    } else {
        loaded_new = load_report(options.new_path);
    }
    for (const loaded_report* loaded : {&loaded_old, &loaded_new}) {
        if (!loaded->error.empty()) {
            tools::fatal(loaded->error);
        }
    }
    const report old_report = std::move(loaded_old.content);
    const report new_report = std::move(loaded_new.content);
    const comparison compared(old_report, new_report);
    const std::vector<budget_result> results =
        check_budgets(options.budgets, old_report, new_report, compared);
    const comparison_page page{options.old_path, options.new_path, &compared,
                               &results,         options.top,      options.all};
    // Every refusal comes before anything is written.
    const std::vector<std::string> inputs = {options.old_path, options.new_path};
    const auto [markdown, json] =
        tools::open_report_copies(options.markdown_path, options.json_path, inputs);
    write_comparison(std::cout, page, false);
    if (markdown) {
        tools::output_stream stream(*markdown);
        write_comparison(stream, page, true);
        stream.flush();
        markdown->close();
    }
    if (json) {
        tools::output_stream stream(*json);
        write_comparison_json(stream, page);
        stream.flush();
        json->close();
    }
    bool exceeded = false;
    for (const budget_result& r : results) {
        exceeded = exceeded || !r.passed;
    }
    tools::finish(exceeded ? 2 : 0);
}
