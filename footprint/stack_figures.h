#pragma once

#include <string>

namespace footprint {

// The figures of stackdepth --json that the memory map page shows (-html with --stack FILE):
// the image, the budget and its verdict, the entry points with their depths and deepest paths
// and the interrupts stacked on the deepest task; the functions are left out.
class stack_figures {
  public:
    // The figures of the file at `path` as JSON text for the page (every "<" escaped, so that
    // the text cannot end its script element), or an empty text when `path` is empty. A file
    // that cannot be read, is not JSON or is not stackdepth's figures of schema version 1
    // ends the program with a message naming it on standard error (status 1).
    static std::string page_data(const std::string& path);
};

}  // namespace footprint
