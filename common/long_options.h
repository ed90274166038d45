#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tools {

// The words of a command line of long options ("--name value" or "--name=value") and
// operands, in order; "--" ends the options, and a word that does not begin with "--" is an
// operand. The programs with options of their own read their words through it.
class long_options {
  public:
    // `missing_value` is called with the option's name when an option whose value is asked
    // for is the last word; it must not return (a usage error).
    long_options(const std::vector<std::string>& words,
                 std::function<void(const std::string&)> missing_value);

    // Moves to the next option; the operands met on the way are collected. False at the end.
    bool next();
    // The option's name, without "=" and its value ("--json").
    const std::string& name() const { return name_; }
    // The option's word as given ("--json=out.json").
    const std::string& word() const { return words_[at_]; }
    // Whether the value came after "=".
    bool has_value() const { return has_value_; }
    // The option's value: after "=", else the next word (which is then used up).
    std::string value();
    const std::vector<std::string>& operands() const { return operands_; }

  private:
    const std::vector<std::string>& words_;
    std::function<void(const std::string&)> missing_value_;
    std::size_t at_ = 0;
    std::size_t next_ = 0;
    bool options_end_ = false;
    std::string name_;
    std::string value_;
    bool has_value_ = false;
    std::vector<std::string> operands_;
};

}  // namespace tools
