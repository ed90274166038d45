/*
 * Loads the key/value file into the configuration's fields and makes sure the required ones are
 * there. Construction does everything in order: the paths are stored, read() fills values and
 * their defined flags, and check() judges those flags alone. A missing file or required key ends
 * the program, so a constructed object has them all.
 */
#include "placeplan/config.h"

#include <cstdio>
#include <string_view>

#include "common/fatal.h"
#include "common/key_value_syntax.h"
#include "common/line_reader.h"
#include "common/path_prep.h"

namespace placeplan {

// Inside the parentheses the path names mean the parameters, not the members they hide. Each
// member is thus set from the argument, whatever order the members are declared in.
config::config(const std::string& config_path, const std::string& model_data_group_path,
               const std::string& readelf_path, const std::string& elf_path)
    : elf_path(tools::prepare_path(elf_path)),
      readelf_path(tools::prepare_path(readelf_path)),
      model_data_group_path(tools::prepare_path(model_data_group_path)),
      given_elf_path(elf_path),
      given_readelf_path(readelf_path),
      given_model_data_group_path(model_data_group_path) {
    // Must run before check(), since all the flags start out false.
    read(config_path);
    check(config_path);
}

void config::read(const std::string& config_path) {
    tools::line_reader reader;
    if (!reader.open(config_path)) {
        tools::fail(stdout, "Couldn't open [input.map_gen] file, at " + config_path + "\n");
    }
    // Ties each key to the string and the flag it fills. A new key needs both members and a row
    // here, and if it is required also a row in check().
    const tools::key_value_syntax::key_entry keys[] = {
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
    const tools::key_value_syntax syntax;
    std::string_view line;
    while (reader.next(line)) {
        syntax.read(line, keys);
    }
}

void config::check(const std::string& config_path) const {
    // The order of the rows decides what is reported, since the first missing key ends the
    // program. With R1_FN_SECTION and STRUCT_GLOBAL_CONSTANTS both absent, only the first is
    // named.
    const struct {
        bool defined;
        const char* message;
    } required[] = {
        {r1_chk_var_section_defined, "Error : .R1_CHK_VAR not defined in "},
        {r1_nchk_var_section_defined, "Error : .R1_NCHK_VAR not defined in "},
        {r1_fn_section_defined, "Error : .R1_FN not defined in "},
        {struct_global_constants_defined, "Error : STRUCT_GLOBAL_CONSTANTS not defined in "},
        {struct_safety_variables_size_defined,
         "Error : STRUCT_SAFETY_VARIABLES_SIZE not defined in "},
        {struct_safety_variables_array_defined,
         "Error : STRUCT_SAFETY_VARIABLES_ARRAY not defined in "},
    };
    for (const auto& r : required) {
        if (!r.defined) {
            tools::fatal(r.message + config_path);
        }
    }
    // The two regex keys are optional: their absence is printed and the program goes on.
    if (!symbol_regex_defined) {
        std::printf("Info : SYMBOL_REGEX not defined in %s\n", config_path.c_str());
    }
    if (!symbol_ptr_regex_defined) {
        std::printf("Info : SYMBOL_PTR_REGEX not defined in %s\n", config_path.c_str());
    }
}

}  // namespace placeplan
