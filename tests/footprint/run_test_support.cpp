/*
 * Supplies footprint's tests with their inputs and runs the code under test, either as a separate
 * process or as one job inside the test process. Configuration files and readelf-style listings
 * are composed as plain text, with the listing functions wrapping lines that the line functions
 * format. fake_readelf copies a script into its own temporary directory and exchanges data with it
 * through files there, and env() tells the script where that directory is. footprint() starts the
 * real program, while run_job() calls a job directly and collects both its console text and its
 * file.
 */
#include "run_test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "footprint/jobs.h"
#include "support/file_text.h"

namespace run_test {

std::string example_image() {
    return std::string(TOOLS_BUILD_DIR) + "/examples/image/app.elf";
}

std::string example_mapping() {
    return std::string(TOOLS_BUILD_DIR) + "/examples/image/app.output_mapping";
}

std::string example_config() {
    return std::string(TOOLS_SOURCE_DIR) + "/examples/image/footprint.cfg";
}

std::string config_lines::text() const {
    std::string out;
    // This list fixes the order of the lines in the file, whatever order a test assigned the
    // members in.
    for (const std::string* line : {&non_app, &symbol_regex, &free_flash, &free_ram, &program_mem,
                                    &program_data, &bootloader}) {
        if (!line->empty()) {
            out += *line + "\n";
        }
    }
    return out;
}

std::string section_line(int number, const std::string& name, const std::string& address,
                         const std::string& size) {
    char text[512];
    // The offset column is made up from the number, so section 3 shows 010300. Output stops at 511
    // characters, which leaves ample room for ordinary section names.
    std::snprintf(text, sizeof text, "  [%2d] %-17s %-15s %s %06x %s 00  WA  0   0  4", number,
                  name.c_str(), "PROGBITS", address.c_str(), 0x10000 + number * 0x100,
                  size.c_str());
    return text;
}

std::string section_listing(const std::vector<std::string>& lines) {
    // The null entry counts as a header, so two given lines announce 3.
    std::string out =
        "There are " + std::to_string(lines.size() + 1) +
        " section headers, starting at offset 0x90848:\n\n"
        "Section Headers:\n"
        "  [Nr] Name              Type            Addr     Off    Size   ES Flg Lk Inf Al\n"
        "  [ 0]                   NULL            00000000 000000 000000 00      0   0  0\n";
    for (const auto& line : lines) {
        out += line + "\n";
    }
    out +=
        "Key to Flags:\n"
        "  W (write), A (alloc), X (execute), M (merge), S (strings), I (info),\n"
        "  L (link order), O (extra OS processing required), G (group), T (TLS),\n"
        "  C (compressed), x (unknown), o (OS specific), E (exclude),\n"
        "  D (mbind), p (processor specific)\n";
    return out;
}

std::string symbol_line(int number, const std::string& value, const std::string& size,
                        const std::string& name, const std::string& index) {
    // Name last, as readelf writes it; the buffer grows with long names.
    std::string out(64 + name.size(), '\0');
    // With an eight-digit value, and size and index within their column widths, everything but the
    // name takes 51 characters, which fits the 64 reserved.
    const int n = std::snprintf(out.data(), out.size(), "%6d: %s %5s OBJECT  GLOBAL DEFAULT %4s %s",
                                number, value.c_str(), size.c_str(), index.c_str(), name.c_str());
    // Drops the terminating null and the unused tail, which would otherwise end up inside the
    // listing.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string symbol_listing(const std::vector<std::string>& lines) {
    std::string out = "\nSymbol table '.symtab' contains " + std::to_string(lines.size() + 1) +
                      " entries:\n"
                      "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
                      "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND \n";
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

fake_readelf::fake_readelf(const std::string& program_name) {
    const std::filesystem::path program = std::filesystem::path(dir_.path()) / program_name;
    // The name may contain directories, so they have to exist before the copy.
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/run_fixtures/fake_readelf.sh", program);
    chmod(program.c_str(), 0755);
    program_ = program.string();
    // Both files exist from the start, so a test that sets only one listing leaves the other empty
    // and not missing.
    set_sections("");
    set_symbols("");
}

void fake_readelf::set_sections(const std::string& listing) {
    test_support::write_file(dir_.file("sections"), listing);
}

void fake_readelf::set_symbols(const std::string& listing) {
    test_support::write_file(dir_.file("symbols"), listing);
}

std::string fake_readelf::env() const {
    return "FAKE_READELF_DIR=" + dir_.path();
}

std::vector<std::string> fake_readelf::arguments() const {
    std::vector<std::string> words;
    // Before any arguments are recorded the file may be absent, which reads as an empty list.
    // Splitting by line keeps an argument with blanks in one element.
    std::istringstream text(test_support::read_file(dir_.file("arguments")).value_or(""));
    std::string word;
    while (std::getline(text, word)) {
        words.push_back(word);
    }
    return words;
}

test_support::run_result footprint(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
    std::vector<std::string> argv = {test_support::program("footprint")};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::run_options options;
    options.env = env;
    return test_support::run(argv, options);
}

job_written run_job(const std::string& option, const footprint::config& cfg,
                    const footprint::analysis_result& analysis, unsigned threads) {
    const footprint::job* chosen = footprint::job_of_option(option);
    if (chosen == nullptr) {
        // An unknown option comes back as text, so the caller's comparison fails with the option
        // in its message.
        return {"<no job " + option + ">", ""};
    }
    const test_support::temp_dir dir;
    const std::string path = dir.file("out");
    std::ostringstream printed;
    // The job's console text lands in `printed` until the old buffer is put back, which has to
    // happen before `printed` is destroyed.
    std::streambuf* const standard = std::cout.rdbuf(printed.rdbuf());
    tools::output_file_opening file(path, {});
    footprint::run_job(*chosen, file,
                       {cfg, analysis, "footprint.cfg", "none.elf", "app.output_mapping",
                        "Sat Dec 19 00:00:00 2026\n", threads});
    std::cout.rdbuf(standard);
    std::string text = printed.str();
    // The temporary path is masked so that expected texts can be constant. The search resumes at
    // the replacement, which does not contain the path, so the loop ends.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), "<path>");
    }
    return {text, test_support::read_file(path).value_or("<none>")};
}

}  // namespace run_test
