#pragma once

#include <string>

namespace placeplan {

// The input mapping generator's configuration: the keys of its key/value file and the
// three paths of the command line. Built once by main; nothing changes it later.
class config {
  public:
    // Prepares the three paths, reads the file and checks the keys. Returns only when
    // every required key was read; otherwise prints the message and ends the program.
    config(const std::string& config_path, const std::string& model_data_group_path,
           const std::string& readelf_path, const std::string& elf_path);

    // Prepared forms (blanks wrapped in double quotes unless the path begins with one):
    // what the messages show as the command line.
    std::string elf_path;
    std::string readelf_path;
    std::string model_data_group_path;

    // The paths as given on the command line: what is run and opened. No shell reads
    // them, so the quotes of the prepared forms would become part of the names.
    std::string given_elf_path;
    std::string given_readelf_path;
    std::string given_model_data_group_path;

    std::string r1_chk_var_section;
    std::string r1_nchk_var_section;
    std::string r1_fn_section;
    std::string struct_global_constants;
    std::string struct_safety_variables_size;
    std::string struct_safety_variables_array;
    std::string symbol_regex;
    std::string symbol_ptr_regex;

    bool r1_chk_var_section_defined = false;
    bool r1_nchk_var_section_defined = false;
    bool r1_fn_section_defined = false;
    bool struct_global_constants_defined = false;
    bool struct_safety_variables_size_defined = false;
    bool struct_safety_variables_array_defined = false;
    bool symbol_regex_defined = false;
    bool symbol_ptr_regex_defined = false;

  private:
    void read(const std::string& config_path);
    void check(const std::string& config_path) const;
};

}  // namespace placeplan
