#pragma once

#include "common/output_file.h"
#include "placeplan/config.h"
#include "placeplan/model_data_group.h"
#include "placeplan/section_placement.h"

namespace placeplan {

// The symbol pass: runs readelf for the section and symbol tables of the image and
// writes the symbol placement lines and the pointer block. The one listing also feeds
// `section_pass`, so that the section pass needs no second run of readelf.
void process_elf_symbol(const config& cfg, tools::output_file& out, const model_data_group& group,
                        section_placement& section_pass);

// The section pass: writes the section blocks gathered from the listing and checks them.
void process_elf_section(tools::output_file& out, section_placement& section_pass);

}  // namespace placeplan
