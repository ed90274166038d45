/*
 * Runs the job chosen on the command line by looking it up in a constant table, where each row
 * pairs a job with its writer and its messages. run_job holds the steps the jobs share, so a new
 * job needs a row here and a writer with the same signature.
 */
#include "footprint/jobs.h"

#include <iostream>
#include <string>

#include "common/output_file.h"
#include "footprint/write_csv.h"
#include "footprint/write_html_report.h"
#include "footprint/write_json_report.h"
#include "footprint/write_map_file.h"
#include "footprint/write_range_header.h"

namespace footprint {

namespace {

struct job_row {
    command_line::job job;
    const char* file_kind;  // in "Couldn't open [.h] file, at "
    bool summary_first;     // the usage summary printed before the file is opened
    void (*write)(tools::output_file&, const run_context&);
    const char* done;  // printed with the path once the file is closed; or nullptr
};

// Each job has one row, so the order of the rows does not matter. A job without a row makes
// run_job return with nothing written.
const job_row jobs[] = {
    {command_line::job::csv, "[.csv file path]", true, &write_csv_report, "CSV file generated : "},
    {command_line::job::range, "[.h]", false, &write_range_header, "Header generated : "},
    {command_line::job::map, "[.map]", false, &write_map_report, nullptr},
    {command_line::job::json, "[.json]", false, &write_json_report, "JSON report generated : "},
    {command_line::job::html, "[.html]", false, &write_html_report, "HTML report generated : "},
};

}  // namespace

void run_job(const run_context& run) {
    for (const job_row& row : jobs) {
        if (row.job != run.args.chosen_job()) {
            continue;
        }
        // Printed this early, the summary does not depend on whether the file can be opened.
        if (row.summary_first) {
            run.analysis.print_summary(std::cout);
        }
        const std::string& path = run.args.job_path();
        // A std::string, because the messages below join it to string literals with +.
        const std::string kind = row.file_kind;
        tools::output_file file(path, run.inputs,
                                {stdout, "Couldn't open " + kind + " file, at " + path + "\n"},
                                {stdout, "Couldn't write " + kind + " file, at " + path + "\n"});
        row.write(file, run);
        // Closed before the message, so that "generated" is printed only after the close has
        // returned.
        file.close();
        if (row.done != nullptr) {
            std::cout << row.done << path << "\n";
        }
        return;
    }
}

}  // namespace footprint
