/*
 * Lets mkdtemp pick and create a unique directory, whose path the destructor needs for the
 * removal.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace test_support {

temp_dir::temp_dir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tools-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Removal needs the owner's permissions, which a test may have taken away; ec keeps errors
    // from being thrown.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
