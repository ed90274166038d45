#pragma once

#include <string>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with its contents
// when the object goes away.
class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    // `path()` + "/" + `name`.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace test_support
