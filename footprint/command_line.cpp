#include "footprint/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/fatal.h"

namespace footprint {

namespace {

// Written as users' scripts know it, the program named "footprint.exe" whatever it was
// invoked as, the two blanks after it and "read_elf.exe" included: it stays as it is.
std::string usage(std::string_view) {
    return "Usage : footprint.exe  [config.cfg] [readelf.exe] [.elf] [.output_mapping] [-csv "
           ".csv]|[-range .h] [-map .map]\n"
           "[.cfg]            : configuration file\n"
           "[readelf.exe]     : path to read_elf.exe tool\n"
           "[.elf]            : program .elf\n"
           "[.output_mapping] : vantor generated mapping file\n" +
           job_usage_lines();
}

// The run does what it would without the word; the user learns that it did not use it.
void warn_unused(const std::string& word, const char* why) {
    // Flushes what was already printed, so that the warning appears after it when both streams go
    // to the same place.
    std::fflush(stdout);
    tools::print(stderr, "Warning : option " + word + " not used: " + why + "\n");
}

}  // namespace

command_line::command_line(int argc, const char* const* argv)
    : args_(argc, argv, "footprint", usage) {
    args_.require(4);
    if (args_.size() < 5) {
        return;
    }
    const std::string& option = args_[4];
    const job* chosen = job_of_option(option);
    if (chosen == nullptr) {
        warn_unused(option, "unknown option");
        return;
    }
    if (args_.size() == 5) {
        warn_unused(option, "the path of its file is missing");
        return;
    }
    job_ = chosen;
    job_path_ = args_[5];
    std::size_t used = 6;
    if (option == "-html" && args_.size() > 6 && args_[6] == "--stack") {
        if (args_.size() == 7) {
            warn_unused(args_[6], "the path of its file is missing");
            return;
        }
        stack_path_ = args_[7];
        used = 8;
    }
    if (args_.size() > used) {
        warn_unused(args_[used], "one job per run");
    }
}

}  // namespace footprint
