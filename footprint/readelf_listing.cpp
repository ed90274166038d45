#include "footprint/readelf_listing.h"

#include <cstdio>
#include <vector>

#include "common/fatal.h"

namespace footprint {

readelf_listing::readelf_listing(const config& cfg, const std::string& option)
    : command_(cfg.readelf_path + " " + cfg.elf_path + " " + option + " -W") {
    const std::vector<std::string> args = {cfg.given_elf_path, option, "-W"};
    if (!runner_.start(cfg.given_readelf_path, args)) {
        tools::fail(stderr, "can't launch command\n");
    }
}

}  // namespace footprint
