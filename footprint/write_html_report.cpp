/*
 * Wraps the JSON report in a fixed HTML frame, with the style before it and the page's script
 * after it. The pieces are written straight to the output in page order, so the data element is
 * already in the document when the script that follows runs.
 */
#include "footprint/write_html_report.h"

#include "footprint/html_assets.h"

namespace footprint {

void write_html_report(tools::output_file& out, const run_context& run) {
    write_html_page(out, report_inputs::of(run), run.cfg, run.analysis, run.threads);
}

void write_html_page(tools::output_file& out, const report_inputs& inputs, const config& cfg,
                     const usage_analysis& analysis, unsigned threads) {
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>footprint memory map</title>\n<style>\n");
    out.write(html_assets::style);
    out.write(
        "</style>\n</head>\n<body>\n<main id=\"app\"><noscript>The memory map is drawn by the "
        "page's script; the JSON report (footprint -json) holds the same figures."
        "</noscript></main>\n<script type=\"application/json\" id=\"footprint-data\">\n");
    json_report_options options;
    // Selects short merged symbol rows in place of the full symbol arrays, and is also passed to
    // json_text.
    options.for_html = true;
    options.threads = threads;
    write_json_document(out, inputs, cfg, analysis, options);
    out.write("</script>\n<script>\n");
    out.write(html_assets::script);
    out.write("</script>\n</body>\n</html>\n");
}

}  // namespace footprint
