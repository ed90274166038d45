#include "pragmascan/b_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/line_reader.h"

namespace pragmascan {

namespace {

void put(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// The whole database file, or nullopt when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

b_parser::b_parser(std::string db_file, std::string output_file, tools::regex pragma_regex,
                   tools::regex clause_regex)
    : db_file(std::move(db_file)),
      output_file(std::move(output_file)),
      pragma_regex(std::move(pragma_regex)),
      clause_regex(std::move(clause_regex)) {}

void b_parser::build_implementations_list() {
    std::optional<std::string> text = read_whole_file(db_file);
    tinyxml2::XMLDocument document;
    // The parser reads up to the first NUL byte only; a NUL is never allowed in XML, so
    // such a file is malformed rather than cut short without notice.
    if (!text || text->find('\0') != std::string::npos ||
        document.Parse(text->data(), text->size()) != tinyxml2::XML_SUCCESS) {
        tools::fatal("Couldn't open db file, at " + db_file);
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("db_xml");
    const tinyxml2::XMLElement* project =
        root != nullptr ? root->FirstChildElement("project") : nullptr;
    if (project == nullptr) {
        tools::fatal("empty .db file");
    }
    for (const tinyxml2::XMLElement* component = project->FirstChildElement("component_file");
         component != nullptr; component = component->NextSiblingElement("component_file")) {
        const char* path = component->Attribute("path");
        const char* name = component->Attribute("name");
        const char* suffix = component->Attribute("suffix");
        if (path == nullptr || name == nullptr || suffix == nullptr ||
            std::strcmp(suffix, "imp") != 0) {
            continue;
        }
        std::string file_path = std::string(path) + "/" + name + ".imp";
        implementations[std::move(file_path)] = name;
    }
}

std::string& b_parser::group_of(std::string_view keyword) {
    if (keyword == "CONSTANTS") {
        return constants_group;
    }
    if (keyword == "NO_CHK_VARS") {
        return no_checked_group;
    }
    if (keyword == "SAFETY_VARS") {
        return safety_group;
    }
    return pic_register_group;
}

bool b_parser::scan(const std::string& path, const std::string& name) {
    bool pragma_seen = false;
    bool clause_seen = false;
    pragma_count = 0;
    // A file that cannot be opened reads as an empty one.
    tools::line_reader source;
    if (source.open(path)) {
        tools::regex_match match;
        std::string_view line;
        while (source.next(line)) {
            if (pragma_regex.matches(line, match)) {
                ++pragma_count;
                std::string& group = group_of(match.str(1));
                group += ' ';
                group += name;
                pragma_seen = true;
            } else if (clause_regex.matches(line)) {
                clause_seen = true;
            }
            if (pragma_count > 1) {
                tools::fatal("[PRAGMASCAN] ERROR: Multiple pragma definition in " + name);
            }
            // Pragma lines past this point are not looked at.
            if (pragma_seen && clause_seen) {
                break;
            }
        }
        source.close();
    }
    pragma_count = 0;
    if (pragma_seen && !clause_seen) {
        put(stdout, "[PRAGMASCAN] WARNING: Useless pragma in " + name + " implementation.\n");
    } else if (clause_seen && !pragma_seen) {
        std::fflush(stdout);
        put(stderr, "[PRAGMASCAN] ERROR: " + name + " implementation must contain pragma.\n");
        return false;
    }
    return true;
}

void b_parser::parse() {
    build_implementations_list();
    // Every implementation is scanned so that one run reports all missing pragmas.
    bool pragma_missing = false;
    for (const auto& [path, name] : implementations) {
        if (!scan(path, name)) {
            pragma_missing = true;
        }
    }
    if (pragma_missing) {
        tools::finish(1);
    }
}

void b_parser::write_output() {
    std::string text =
        "# Model Data Group\n"
        "#\n"
        "# This configuration file sort implementations in 3 groups :\n"
        "#   - constants\n"
        "#   - no_checked_data\n"
        "#   - safety_data\n"
        "\n"
        "# Implementations containing constants definitions\n"
        "# Note : machine containing SETS have to be in the constant clause too\n";
    text += constants_group;
    text +=
        "\n"
        "\n"
        "# Implementations containing data which don't have to be checked.\n"
        "# Their values can be different in each replicas\n";
    text += no_checked_group;
    text +=
        "\n"
        "\n"
        "# Implementations containing data that have to be checked.\n"
        "# Their values must be the same in each replicas\n";
    text += safety_group;
    text +=
        "\n"
        "\n"
        "# Implementations containing pic_register definitions.\n"
        "# Alowing them to be written by replicas\n";
    text += pic_register_group;

    std::FILE* file = std::fopen(output_file.c_str(), "w");
    if (file == nullptr) {
        tools::fail(stdout, "Couldn't open output file, at " + output_file + "\n");
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // A full disk shows up at the latest when the file is closed; it must not pass as success.
    if (std::fclose(file) != 0 || !written) {
        tools::fail(stdout, "Couldn't write output file, at " + output_file + "\n");
    }
    put(stdout, output_file + " successfully generated.\n");
}

}  // namespace pragmascan
