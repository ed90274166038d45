#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/output_file.h"
#include "common/regex.h"
#include "placeplan/config.h"
#include "placeplan/model_data_group.h"

namespace placeplan {

// The symbol pass of the input mapping: the constants line, the size structure line,
// the shared symbols at their link addresses and the pointer block.
class symbol_placement {
  public:
    // Compiles the symbol line pattern and the two optional patterns of the
    // configuration; an invalid pattern ends the program with its message.
    symbol_placement(const config& cfg, const model_data_group& group);

    // The announcement lines of the shared symbols, when a pattern selects them.
    void announce() const;

    // Applies the symbol rules to one line of the listing, writing what it gives.
    void take(std::string_view line, tools::output_file& out);

    // After the listing: the pointer block, then the checks of the required symbols.
    void finish(tools::output_file& out);

  private:
    const config& cfg_;
    const model_data_group& group_;
    tools::regex line_pattern_;
    std::optional<tools::regex> shared_pattern_;
    std::optional<tools::regex> pointer_pattern_;
    tools::regex_match line_match_;
    tools::regex_match pointer_match_;
    bool constants_written_ = false;
    bool size_written_ = false;
    bool shared_found_ = false;
    std::string pointer_block_;
};

}  // namespace placeplan
