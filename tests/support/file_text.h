#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The whole content of a file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> read_file(const std::string& path);

// Writes `content` to `path` byte for byte, replacing the file.
void write_file(const std::string& path, const std::string& content);

// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// Replaces every date in ctime form ("Www Mmm dd hh:mm:ss yyyy") with "<DATE>", so that
// stamped output can be compared with expected text.
std::string mask_dates(const std::string& text);

// A file that a program under test wrote, its dates masked; nullopt when there is none.
std::optional<std::string> read_output(const std::string& path);

}  // namespace test_support
