// Implementation sources of any content through the pragma and clause scan and the
// writing of the model data group file.
#include "fuzz/fuzz_support.h"
#include "pragmascan/b_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = scratch_dir();
    // The database names one component with a fixed path, so it is written on the first call only;
    // the source file alone changes between inputs.
    static const bool db_written = [&] {
        const std::string db =
            "<?xml version=\"1.0\"?>\n<db_xml><project>"
            "<component_file path=\"" +
            dir +
            "\" name=\"ctx_i\" suffix=\"imp\"/>"
            "</project></db_xml>\n";
        write_input(dir + "/project.db", reinterpret_cast<const std::uint8_t*>(db.data()),
                    db.size());
        return true;
    }();
    (void)db_written;
    // Directory, name and suffix match the database entry: ctx_i with imp gives ctx_i.imp. The
    // file must be in place before parse().
    write_input(dir + "/ctx_i.imp", data, size);
    run_reader([&] {
        pragmascan::b_parser parser(dir + "/project.db", dir + "/out.cfg",
                                    tools::regex(pragmascan::pragma_pattern),
                                    tools::regex(pragmascan::clause_pattern));
        parser.parse();
        // Comes after parse(), so that the output reflects the scanned source.
        parser.write_output();
    });
    return 0;
}
