/*
 * Launches readelf while the object is built and records the outcome as a flag, so a caller tests
 * launched() before turning a failed start into a pass_failure.
 */
#include "footprint/readelf_listing.h"

#include <cstdio>
#include <memory>

namespace footprint {

readelf_listing::readelf_listing(const config& cfg, const std::string& option)
    : runner_(std::make_unique<tools::readelf_memory_file>()),
      command_(cfg.readelf_path + " " + cfg.elf_path + " " + option + " -W") {
    launched_ = runner_->start(cfg.given_readelf_path, {cfg.given_elf_path, option, "-W"});
}

pass_failure readelf_listing::launch_failure() const {
    return {stderr, "can't launch command\nError : could not start " + runner_->failure() + "\n"};
}

}  // namespace footprint
