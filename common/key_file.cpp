/*
 * Passes each line of a configuration file to the key/value syntax, which fills the caller's
 * table. The `defined` flags in `check` are copies, so its entries must be built after `read`.
 */
#include "common/key_file.h"

#include <cstdio>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace tools {

void key_file::read(const std::string& path, std::span<const key_entry> keys,
                    const std::function<void(std::string_view)>& other_line) {
    line_reader reader;
    if (!reader.open(path)) {
        fail(stdout, "Couldn't open [input.map_gen] file, at " + path + "\n");
    }
    const key_value_syntax syntax;
    std::string_view line;
    while (reader.next(line)) {
        // True for an unknown key too, so only lines of another form reach `other_line`; calling
        // an empty function would throw.
        if (!syntax.read(line, keys) && other_line) {
            other_line(line);
        }
    }
    reader.close();
}

void key_file::check(const std::string& path, std::span<const presence> keys) {
    for (const presence& k : keys) {
        if (k.defined) {
            continue;
        }
        const std::string text = std::string(k.name) + " not defined in " + path + "\n";
        if (k.required) {
            fail(stderr, "Error : " + text);
        }
        print(stdout, "Info : " + text);
    }
}

}  // namespace tools
