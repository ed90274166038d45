#pragma once

#include <string>

namespace placeplan {

// The three member lists of the model data group file that the input mapping needs.
// Each list is kept as written after its group keyword: a blank before every member.
class model_data_group {
  public:
    // Reads the file at `path`; returns only when the three groups were found, otherwise
    // prints the message and ends the program.
    explicit model_data_group(const std::string& path);

    const std::string& constants() const { return constants_; }
    const std::string& safety_data() const { return safety_data_; }
    const std::string& no_checked_data() const { return no_checked_data_; }

  private:
    std::string constants_;
    std::string safety_data_;
    std::string no_checked_data_;
    bool constants_defined_ = false;
    bool safety_data_defined_ = false;
    bool no_checked_data_defined_ = false;
};

}  // namespace placeplan
