#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "common/readelf_runner.h"

namespace tools {

// readelf through a pipe: its listing is read as it writes it, its standard error goes to
// the console at once.
class readelf_pipe : public readelf_runner {
  public:
    readelf_pipe() = default;
    ~readelf_pipe() override;

    bool start(const std::string& program, const std::vector<std::string>& args) override;
    bool next_lines(std::string_view& lines) override;
    void finish() override;
    void stop() override;

  private:
    void wait();

    line_reader reader_;
};

}  // namespace tools
