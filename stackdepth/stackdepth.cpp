// stackdepth: the worst-case stack depth of each entry point of a MIPS32 image, from its
// code alone, checked against a budget: the verdict first, then the entry points with their
// deepest paths; the same as Markdown and as JSON on request.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/output_file.h"
#include "common/output_stream.h"
#include "stackdepth/annotations.h"
#include "stackdepth/call_graph.h"
#include "stackdepth/command_line.h"
#include "stackdepth/elf_image.h"
#include "stackdepth/frame_walk.h"
#include "stackdepth/json_report.h"
#include "stackdepth/stack_report.h"
#include "stackdepth/stack_summary.h"

int main(int argc, char** argv) {
    using namespace stackdepth;
    const command_line options(argc, argv);
    const elf_image image(options.image);
    const annotations notes = options.annotations_path.empty()
                                  ? annotations{}
                                  : annotations::read(options.annotations_path);
    std::vector<function_facts> facts;
    facts.reserve(image.functions().size());
    frame_walk walker(image.functions(), image.code_pointers(), image.big_endian());
    for (std::size_t f = 0; f < image.functions().size(); ++f) {
        facts.push_back(walker.walk(f));
    }
    const resolved_annotations resolved = notes.resolve(image.functions(), facts);
    const call_graph graph(image.functions(), facts, resolved);
    const stack_summary summary(image, facts, graph, resolved, options);

    // Every refusal comes before anything is written.
    std::vector<std::string> inputs = {options.image};
    if (!options.annotations_path.empty()) {
        inputs.push_back(options.annotations_path);
    }
    const auto [markdown, json] =
        tools::open_report_copies(options.markdown_path, options.json_path, inputs);

    const stack_report report(summary, image.functions(), facts);
    report.write(std::cout, false);
    if (markdown) {
        tools::output_stream stream(*markdown);
        report.write(stream, true);
        stream.flush();
        markdown->close();
    }
    if (json) {
        tools::output_stream stream(*json);
        json_report(summary, image.functions(), facts, graph).write(stream);
        stream.flush();
        json->close();
    }
    tools::finish(summary.budget && !summary.passed ? 2 : 0);
}
