// footprint: estimates the flash and RAM usage of a linked image from its configuration, the
// compiler's output mapping and two readelf listings, and writes the CSV report, the memory
// range header, the map file, the JSON report or the HTML memory map.
#include <malloc.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "common/output_file.h"
#include "common/path_prep.h"
#include "common/readelf_runner.h"
#include "common/stamp.h"
#include "common/work_threads.h"
#include "footprint/command_line.h"
#include "footprint/config.h"
#include "footprint/jobs.h"
#include "footprint/listing_pipeline.h"
#include "footprint/parse_output_mapping.h"
#include "footprint/stack_figures.h"
#include "footprint/usage_analysis.h"

int main(int argc, char** argv) {
    using namespace footprint;
    // One heap for every thread: the reading threads keep their names for the whole run,
    // and in heaps of their own the memory they free around them could not go back to
    // the system (a fifth of the peak of a million symbols).
    mallopt(M_ARENA_MAX, 1);
    // Blocks of 256 KiB and more (the parts of the symbol listing, the lists of millions) are
    // mapped of their own and given back when freed: with the threshold that the C library
    // raises as they are freed, the parts read while readelf lists stayed in the heap, a
    // peak 10 MB higher, more so the further the reading threads fell behind.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const command_line args(argc, argv);
    const config cfg(args.config_path(), args.readelf_path(), args.elf_path());

    // readelf lists while the output mapping is read; each listing shows what it has to
    // show at the place of its pass.
    const unsigned threads = tools::usable_cores();
    listing_pipeline listings(cfg, threads);
    symbol_list mapped;
    parse_output_mapping(args.output_mapping_path(), mapped);
    listings.check_sections();
    usage_analysis analysis(cfg);
    analysis.take_mapping(std::move(mapped), threads);
    listings.check_symbols();
    // Read before the job's file is opened: a file that fails ends the run with none.
    std::string stack_data = stack_figures::page_data(args.stack_path());

    // Nothing fails from here to the job, so its file is opened meanwhile (opening with
    // truncation a large file that it replaces takes a while); what the open found shows at
    // the job's place. The file must not be one the run read.
    std::optional<tools::output_file_opening> job_file;
    if (args.chosen_job() != nullptr) {
        job_file.emplace(
            args.job_path(),
            std::vector<std::string>{
                args.config_path(), tools::readelf_runner::program_file(cfg.given_readelf_path),
                tools::unquote_path(cfg.given_elf_path), args.output_mapping_path()});
    }
    analysis.place_symbols(std::move(listings.symbols()), std::move(listings.sections()), threads);
    analysis.build_section_memory();
    analysis.count_usage();

    if (job_file) {
        run_job(*args.chosen_job(), *job_file,
                {cfg, analysis.result(), args.config_path(), args.elf_path(),
                 args.output_mapping_path(), tools::ctime_stamp(), threads, std::move(stack_data)});
    }
    tools::finish(0);
}
