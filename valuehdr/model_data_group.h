#pragma once

#include <string>
#include <vector>

namespace valuehdr {

// The constants group of a model data group file. Construction reads the whole file or
// ends the process with a message.
class model_data_group {
  public:
    explicit model_data_group(const std::string& path);

    const std::vector<std::string>& get_constants() const { return constants; }

  private:
    std::vector<std::string> constants;
};

}  // namespace valuehdr
