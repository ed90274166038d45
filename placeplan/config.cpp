/*
 * Fills the configuration from the command line paths and a key/value file, then checks that the
 * needed keys were there. Two tables drive this: the one in read ties each key to its string and
 * its flag, and the one in check passes those flags on with whether the key is required. A new key
 * needs a row in both.
 */
#include "placeplan/config.h"

#include "common/key_file.h"
#include "common/path_prep.h"

namespace placeplan {

// In the initializers a name in parentheses is the parameter, not the member it hides, so the
// given_ members receive the raw text and not the prepared form.
config::config(const std::string& config_path, const std::string& model_data_group_path,
               const std::string& readelf_path, const std::string& elf_path)
    : elf_path(tools::prepare_path(elf_path)),
      readelf_path(tools::prepare_path(readelf_path)),
      model_data_group_path(tools::prepare_path(model_data_group_path)),
      given_elf_path(elf_path),
      given_readelf_path(readelf_path),
      given_model_data_group_path(model_data_group_path) {
    // The flags start out false and are set through read, so check has to come second.
    read(config_path);
    check(config_path);
}

void config::read(const std::string& config_path) {
    // Each row points into this object; a flag paired with the wrong string would still compile.
    const tools::key_file::key_entry keys[] = {
        {"R1_CHK_VAR_SECTION", &r1_chk_var_section, &r1_chk_var_section_defined},
        {"R1_NCHK_VAR_SECTION", &r1_nchk_var_section, &r1_nchk_var_section_defined},
        {"R1_FN_SECTION", &r1_fn_section, &r1_fn_section_defined},
        {"STRUCT_GLOBAL_CONSTANTS", &struct_global_constants, &struct_global_constants_defined},
        {"STRUCT_SAFETY_VARIABLES_SIZE", &struct_safety_variables_size,
         &struct_safety_variables_size_defined},
        {"STRUCT_SAFETY_VARIABLES_ARRAY", &struct_safety_variables_array,
         &struct_safety_variables_array_defined},
        {"SYMBOL_REGEX", &symbol_regex, &symbol_regex_defined},
        {"SYMBOL_PTR_REGEX", &symbol_ptr_regex, &symbol_ptr_regex_defined},
    };
    tools::key_file::read(config_path, keys);
}

void config::check(const std::string& config_path) const {
    // The three sections are named as the messages of the build logs name them.
    const tools::key_file::presence keys[] = {
        {".R1_CHK_VAR", r1_chk_var_section_defined, true},
        {".R1_NCHK_VAR", r1_nchk_var_section_defined, true},
        {".R1_FN", r1_fn_section_defined, true},
        {"STRUCT_GLOBAL_CONSTANTS", struct_global_constants_defined, true},
        {"STRUCT_SAFETY_VARIABLES_SIZE", struct_safety_variables_size_defined, true},
        {"STRUCT_SAFETY_VARIABLES_ARRAY", struct_safety_variables_array_defined, true},
        {"SYMBOL_REGEX", symbol_regex_defined, false},
        {"SYMBOL_PTR_REGEX", symbol_ptr_regex_defined, false},
    };
    // The last two rows are marked false because the symbol patterns may be left out.
    tools::key_file::check(config_path, keys);
}

}  // namespace placeplan
