#pragma once

#include <string>
#include <vector>

namespace footprint {

// The positional arguments of footprint: CONFIG READELF ELF OUTPUT_MAPPING [OPTION PATH].
// OPTION is one of -csv, -range, -map, -json and -html.
class command_line {
  public:
    enum class job { none, csv, range, map, json, html };

    // With fewer than four arguments prints the usage text and ends the program with
    // status 1. An option counts only as the fifth of at least six arguments, the sixth being
    // its path; anything else after the fourth is ignored, with a warning naming the first
    // word not used.
    command_line(int argc, const char* const* argv);

    const std::string& config_path() const { return args_[0]; }
    const std::string& readelf_path() const { return args_[1]; }
    const std::string& elf_path() const { return args_[2]; }
    const std::string& output_mapping_path() const { return args_[3]; }

    job chosen_job() const { return job_; }
    // The path of the file the job writes; empty without a job.
    const std::string& job_path() const { return job_path_; }

  private:
    std::vector<std::string> args_;
    job job_ = job::none;
    std::string job_path_;
};

}  // namespace footprint
