#pragma once

#include <string>

#include "common/program_arguments.h"
#include "footprint/jobs.h"

namespace footprint {

// The positional arguments of footprint: CONFIG READELF ELF OUTPUT_MAPPING [OPTION PATH].
// OPTION is the option word of a row of the job table (jobs.cpp).
class command_line {
  public:
    // With fewer than four arguments prints the usage text and ends the program with
    // status 1. An option counts only as the fifth of at least six arguments, the sixth being
    // its path; anything else after the fourth is ignored, with a warning naming the first
    // word not used (but --stack FILE after the path of -html).
    command_line(int argc, const char* const* argv);

    const std::string& config_path() const { return args_[0]; }
    const std::string& readelf_path() const { return args_[1]; }
    const std::string& elf_path() const { return args_[2]; }
    const std::string& output_mapping_path() const { return args_[3]; }

    // The job, or nullptr for none.
    const job* chosen_job() const { return job_; }
    // The path of the file the job writes; empty without a job.
    const std::string& job_path() const { return job_path_; }
    // The figures of stackdepth that -html shows: "--stack FILE" right after the page's path
    // (the seventh and eighth arguments); empty without them. Other jobs ignore those words
    // as before.
    const std::string& stack_path() const { return stack_path_; }

  private:
    tools::program_arguments args_;
    const job* job_ = nullptr;
    std::string job_path_;
    std::string stack_path_;
};

}  // namespace footprint
