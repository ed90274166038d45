#include "footprint/jobs.h"

#include <iostream>
#include <string>

#include "common/output_file.h"

namespace footprint {

// The writers, each in a file of its own.
writer write_csv_report, write_range_header, write_map_report, write_json_report, write_html_report;

struct job {
    const char* option;      // the fifth argument that chooses the job
    const char* usage_line;  // its line in the usage text
    const char* file_kind;   // in "Couldn't open [.h] file, at "
    bool summary_first;      // the usage summary printed before the file is opened
    writer* write;
    const char* done;  // printed with the path once the file is closed; or nullptr
};

namespace {

// The usage lines are written as users' scripts know them: they stay as they are.
const job jobs[] = {
    {"-csv", "[-csv .csv]       : -optional- generate csv report at .csv path given",
     "[.csv file path]", true, &write_csv_report, "CSV file generated : "},
    {"-range", "[-range .h]       : -optional- create a header C file with memory range", "[.h]",
     false, &write_range_header, "Header generated : "},
    {"-map", "[-map .map]       : -optional- create a .map file with memory range", "[.map]", false,
     &write_map_report, nullptr},
    {"-json", "[-json .json]     : -optional- write a JSON report at .json path given", "[.json]",
     false, &write_json_report, "JSON report generated : "},
    {"-html", "[-html .html]     : -optional- write an HTML memory map at .html path given",
     "[.html]", false, &write_html_report, "HTML report generated : "},
};

}  // namespace

const job* job_of_option(std::string_view word) {
    for (const job& row : jobs) {
        if (word == row.option) {
            return &row;
        }
    }
    return nullptr;
}

std::string job_usage_lines() {
    std::string lines;
    for (const job& row : jobs) {
        lines += row.usage_line;
        lines += '\n';
    }
    return lines;
}

void run_job(const job& chosen, tools::output_file_opening& opening, const run_context& run) {
    if (chosen.summary_first) {
        run.analysis.print_summary(std::cout);
    }
    const std::string& path = opening.path();
    const std::string kind = chosen.file_kind;
    tools::output_file file(opening, {stdout, "Couldn't open " + kind + " file, at " + path + "\n"},
                            {stdout, "Couldn't write " + kind + " file, at " + path + "\n"});
    chosen.write(file, run);
    file.close();
    if (chosen.done != nullptr) {
        std::cout << chosen.done << path << "\n";
    }
}

}  // namespace footprint
