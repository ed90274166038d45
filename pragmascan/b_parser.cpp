#include "pragmascan/b_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "common/line_reader.h"
#include "common/output_file.h"

namespace pragmascan {

namespace {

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

// The warning for an implementation file that cannot be read: it would silently leave the
// implementation out of every group. A relative path is read from the working directory,
// which is named, since running from the wrong directory is the usual cause.
void warn_unreadable(const std::string& path, int error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = EISDIR;
    }
    std::string text = "[PRAGMASCAN] WARNING: Couldn't open implementation file " + path;
    if (path.empty() || path.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        text += " (relative to the working directory ";
        text += cwd != nullptr ? cwd : "?";
        text += ")";
        std::free(cwd);
    }
    text += ": ";
    text += std::strerror(error);
    text += '\n';
    std::fflush(stdout);
    tools::print(stderr, text);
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
    // A file that cannot be opened reads as an empty one, with a warning.
    tools::line_reader source;
    errno = 0;
    if (!source.open(path)) {
        warn_unreadable(path, errno);
    } else {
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
        tools::print(stdout,
                     "[PRAGMASCAN] WARNING: Useless pragma in " + name + " implementation.\n");
    } else if (clause_seen && !pragma_seen) {
        std::fflush(stdout);
        tools::print(stderr,
                     "[PRAGMASCAN] ERROR: " + name + " implementation must contain pragma.\n");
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
    // The fixed comments (four groups announced as three, their spelling included) and the
    // last line without a line end are the format that the code generator and valuehdr
    // read: keep them byte for byte.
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

    // The database and the implementations are the run's inputs: none of them may be
    // overwritten by the output.
    std::vector<std::string> inputs{db_file};
    for (const auto& entry : implementations) {
        inputs.push_back(entry.first);
    }
    tools::output_file file(output_file, inputs,
                            {stdout, "Couldn't open output file, at " + output_file + "\n"},
                            {stdout, "Couldn't write output file, at " + output_file + "\n"});
    file.write(text);
    file.close();
    tools::print(stdout, output_file + " successfully generated.\n");
}

}  // namespace pragmascan
