#include "footprint/html_assets.h"
#include "footprint/run_context.h"
#include "footprint/write_json_report.h"

namespace footprint {

// The memory map page: one self-contained HTML file (its style, script and the report it
// shows inline, nothing loaded from anywhere) that draws flash and RAM, where every section
// can be seen, and lists, searches and groups the symbols. The embedded report's symbol
// rows are formatted on the run's threads. With the figures of stackdepth (--stack FILE)
// the page also shows the worst-case stack of each entry point.
void write_html_report(tools::output_file& out, const run_context& run) {
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>footprint memory map</title>\n<style>\n");
    out.write(html_assets::style);
    out.write(
        "</style>\n</head>\n<body>\n<main id=\"app\"><noscript>The memory map is drawn by the "
        "page's script; the JSON report (footprint -json) holds the same figures."
        "</noscript></main>\n<script type=\"application/json\" id=\"footprint-data\">\n");
    json_report_options options;
    options.for_html = true;
    options.threads = run.threads;
    write_json_document(out, report_inputs::of(run), run.cfg, run.analysis, options);
    if (!run.stack_data.empty()) {
        out.write("</script>\n<script type=\"application/json\" id=\"stack-data\">\n");
        out.write(run.stack_data);
        out.write("\n");
    }
    out.write("</script>\n<script>\n");
    out.write(html_assets::script);
    if (!run.stack_data.empty()) {
        out.write("</script>\n<script>\n");
        out.write(html_assets::stack_script);
    }
    out.write("</script>\n</body>\n</html>\n");
}

}  // namespace footprint
