#include "footprint/write_html_report.h"

#include <string_view>

#include "footprint/html_assets.h"

namespace footprint {

namespace {

void put(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void write_html_report(std::ostream& out, const report_inputs& inputs, const config& cfg,
                       const usage_analysis& analysis) {
    put(out,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>footprint memory map</title>\n<style>\n");
    put(out, html_assets::style);
    put(out,
        "</style>\n</head>\n<body>\n<main id=\"app\"><noscript>The memory map is drawn by the "
        "page's script; the JSON report (footprint -json) holds the same figures."
        "</noscript></main>\n<script type=\"application/json\" id=\"footprint-data\">\n");
    json_report_options options;
    options.largest_per_section = html_symbols_per_section;
    options.for_html = true;
    write_json_report(out, inputs, cfg, analysis, options);
    put(out, "</script>\n<script>\n");
    put(out, html_assets::script);
    put(out, "</script>\n</body>\n</html>\n");
}

}  // namespace footprint
