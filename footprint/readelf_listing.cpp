/*
 * Starts readelf through a memory file or a pipe, depending on the mode, and builds the message
 * for a failed start.
 */
#include "footprint/readelf_listing.h"

#include <cstdio>
#include <vector>

#include "common/fatal.h"
#include "common/readelf_memory_file.h"
#include "common/readelf_pipe.h"

namespace footprint {

readelf_listing::readelf_listing(const config& cfg, const std::string& option)
    : readelf_listing(cfg, option, start_mode::at_once) {
    // The delegated constructor has already tried the start, so runner_ exists and can name the
    // cause.
    if (!launched_) {
        launch_failure().report();
    }
}

readelf_listing::readelf_listing(const config& cfg, const std::string& option, start_mode mode)
    : command_(cfg.readelf_path + " " + cfg.elf_path + " " + option + " -W") {
    const std::vector<std::string> args = {cfg.given_elf_path, option, "-W"};
    if (mode == start_mode::ahead) {
        runner_ = std::make_unique<tools::readelf_memory_file>();
    } else {
        runner_ = std::make_unique<tools::readelf_pipe>();
    }
    // A failed start does not end the program here: in the ahead mode the caller must check
    // launched() itself.
    launched_ = runner_->start(cfg.given_readelf_path, args);
}

pass_failure readelf_listing::launch_failure() const {
    return {stderr, "can't launch command\nError : could not start " + runner_->failure() + "\n"};
}

}  // namespace footprint
