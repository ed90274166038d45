#include "footprint/readelf_listing.h"

#include <cstdio>
#include <vector>

#include "common/fatal.h"

readelf_listing::readelf_listing(const config& cfg, const std::string& option)
    : command_(cfg.readelf_path + " " + cfg.elf_path + " " + option + " -W") {
    const std::vector<std::string> args = {given_path(cfg.elf_path), option, "-W"};
    if (!runner_.start(given_path(cfg.readelf_path), args)) {
        tools::fail(stderr, "can't launch command\n");
    }
}

std::string readelf_listing::given_path(const std::string& prepared) {
    if (!prepared.empty() && prepared.front() == '"') {
        return prepared;
    }
    // Every blank of the prepared form sits between the two quotes added around it.
    std::string path;
    path.reserve(prepared.size());
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i] == '"' && i + 2 < prepared.size() && prepared[i + 1] == ' ' &&
            prepared[i + 2] == '"') {
            path += ' ';
            i += 2;
        } else {
            path += prepared[i];
        }
    }
    return path;
}
