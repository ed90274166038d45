// The report read in pieces against the same report read as one piece: real reports of
// footprint, the same in another layout, and texts that are not JSON where a piece ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "footprint-diff/report.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using footprint_diff::load_report;
using footprint_diff::report;

// What a reading gives, as text: every field of the report, or the message that it ends the
// program with.
std::string reading(const std::string& path, std::size_t piece_size) {
    const footprint_diff::loaded_report loaded = load_report(path, piece_size);
    std::string out;
    if (!loaded.error.empty()) {
        out += "ended 1\n" + loaded.error + "\n";
    } else {
        const report& r = loaded.content;
        for (const auto& m : r.memories) {
            out += "memory " + m.name + " " + std::to_string(m.length) + " " +
                   std::to_string(m.used) + "\n";
        }
        for (const auto& b : r.blocks) {
            out += "block " + std::to_string(b.number) + " " + std::to_string(b.start) + " " +
                   (b.size ? std::to_string(*b.size) : "-") + "\n";
        }
        for (const auto& s : r.sections) {
            out += "section " + s.name + " " + std::to_string(s.block) + " " +
                   (s.size ? std::to_string(*s.size) : "-") + " " +
                   (s.used ? std::to_string(*s.used) : "-") + "\n";
        }
        for (const auto& s : r.symbols) {
            out += "symbol " + std::string(r.name_of(s)) + " " + r.source_of(s) + " " +
                   (s.section == report::no_section ? "-" : r.texts[s.section]) + " " +
                   (s.has_size ? std::to_string(s.size) : "-") + "\n";
        }
    }
    return out;
}

class ReportPieces : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test_support::temp_dir;
        const std::string image = std::string(TOOLS_BUILD_DIR) + "/examples/image/";
        const auto result = test_support::run(
            {test_support::program("footprint"),
             std::string(TOOLS_SOURCE_DIR) + "/examples/image/footprint.cfg", "readelf",
             image + "app.elf", image + "app.output_mapping", "-json", dir_->file("app.json")});
        ASSERT_EQ(result.status, 0) << result.err;
        real_ = test_support::read_file(dir_->file("app.json")).value_or("");
    }
    static void TearDownTestSuite() { delete dir_; }

    std::string write(const std::string& name, const std::string& text) {
        test_support::write_file(dir_->file(name), text);
        return dir_->file(name);
    }

    static test_support::temp_dir* dir_;
    static std::string real_;
};
test_support::temp_dir* ReportPieces::dir_ = nullptr;
std::string ReportPieces::real_;

// The example's report, as footprint writes it and pretty-printed, cut after every line
// that can end a piece and at a few sizes in between: always what one piece gives.
TEST_F(ReportPieces, GiveWhatTheWholeReportGives) {
    ASSERT_GT(real_.size(), 10000u);
    const std::string pretty = nlohmann::json::parse(real_).dump(2);
    for (const auto& [name, text] : {std::pair{"app.json", real_}, {"pretty.json", pretty}}) {
        const std::string path = write(std::string("copy_") + name, text);
        const std::string whole = reading(path, std::string::npos);
        EXPECT_NE(whole.find("symbol "), std::string::npos) << whole;
        EXPECT_EQ(whole.find("ended"), std::string::npos) << whole;
        for (const std::size_t size : {1, 7, 100, 1000, 4096}) {
            EXPECT_EQ(reading(path, size), whole) << name << " in pieces of " << size;
        }
    }
}

// Where a line ends with a comma and the next begins with "{", but not between two
// elements of the object's arrays: the pieces are not JSON, and the report is read as one,
// with its error or its content.
TEST_F(ReportPieces, CutsThatAreNotBetweenElements) {
    const std::string head = real_.substr(0, real_.find("\"symbols\": [") + 12);
    const std::string tail = real_.substr(real_.find("\"symbols\": [") + 12);
    const std::string cases[] = {
        // An element whose nested array holds objects, one per line.
        head +
            "{\"name\": \"n\", \"size\": 4, \"source\": \"[C] elf file\", \"section\": null,"
            " \"extra\": [1,\n{\"a\": 1},\n{\"b\": 2}]},\n" +
            tail,
        // A top-level object that ends early, then more text.
        real_.substr(0, real_.rfind('}')) + "},\n{\"x\": 1}\n",
        // A string that holds a raw line feed before a "{".
        head +
            "{\"name\": \"a,\n{b\", \"size\": 1, \"source\": \"[C] elf file\", \"section\": "
            "null},\n" +
            tail,
        // Brackets closed too early in the middle.
        head + "{\"name\": \"a\"}]},\n{\"name\": \"b\"},\n" + tail,
    };
    int i = 0;
    for (const std::string& text : cases) {
        const std::string path = write("case" + std::to_string(i++) + ".json", text);
        const std::string whole = reading(path, std::string::npos);
        for (const std::size_t size : {1, 50, 3000}) {
            EXPECT_EQ(reading(path, size), whole) << "case " << i << " in pieces of " << size;
        }
    }
}

}  // namespace
