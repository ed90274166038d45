#include "placeplan/elf_passes.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/fatal.h"
#include "common/readelf_pipe.h"
#include "placeplan/symbol_placement.h"

namespace placeplan {

void process_elf_symbol(const config& cfg, tools::output_file& out, const model_data_group& group,
                        section_placement& section_pass) {
    symbol_placement symbol_pass(cfg, group);
    // readelf runs without a shell: the paths go over as given, one argument each. The
    // command shows the prepared paths, as a user would type it.
    tools::readelf_pipe runner;
    const bool started =
        runner.start(cfg.given_readelf_path, {cfg.given_elf_path, "-S", "-s", "-W"});
    const std::string command = cfg.readelf_path + " " + cfg.elf_path + " -S -s -W\n";
    tools::print(stdout, command);
    if (!started) {
        tools::fatal("Can't launch readelf\nError : could not start " + runner.failure());
    }
    symbol_pass.announce();
    std::string_view line;
    while (runner.next(line)) {
        symbol_pass.take(line, out);
        section_pass.take(line);
    }
    runner.finish();
    symbol_pass.finish(out);
}

void process_elf_section(tools::output_file& out, section_placement& section_pass) {
    section_pass.finish(out);
}

}  // namespace placeplan
