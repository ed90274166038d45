#include "footprint/command_line.h"

#include <cstdio>
#include <string_view>

#include "common/fatal.h"

namespace footprint {

namespace {

void print_usage() {
    const std::string_view text =
        "Usage : footprint.exe  [config.cfg] [readelf.exe] [.elf] [.output_mapping] [-csv "
        ".csv]|[-range .h] [-map .map]\n"
        "[.cfg]            : configuration file\n"
        "[readelf.exe]     : path to read_elf.exe tool\n"
        "[.elf]            : program .elf\n"
        "[.output_mapping] : vantor generated mapping file\n"
        "[-csv .csv]       : -optional- generate csv report at .csv path given\n"
        "[-range .h]       : -optional- create a header C file with memory range\n"
        "[-map .map]       : -optional- create a .map file with memory range\n"
        "[-json .json]     : -optional- write a JSON report at .json path given\n"
        "[-html .html]     : -optional- write an HTML memory map at .html path given\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

command_line::command_line(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        args_.emplace_back(argv[i]);
    }
    if (args_.size() < 4) {
        print_usage();
        tools::finish(1);
    }
    if (args_.size() < 6) {
        return;
    }
    const std::string& option = args_[4];
    if (option == "-csv") {
        job_ = job::csv;
    } else if (option == "-range") {
        job_ = job::range;
    } else if (option == "-map") {
        job_ = job::map;
    } else if (option == "-json") {
        job_ = job::json;
    } else if (option == "-html") {
        job_ = job::html;
    } else {
        return;
    }
    job_path_ = args_[5];
}

}  // namespace footprint
