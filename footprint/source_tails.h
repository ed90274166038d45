#pragma once

#include <array>
#include <optional>
#include <string>

#include "footprint/element_source.h"

namespace footprint {

// The ends of a report's symbol lines, built once per source: the lines of one section end
// alike for all its symbols of one source, and there are only a handful of sources.
class source_tails {
  public:
    // The tail for `source`, made by make(source text) the first time it is asked for.
    template <class Make>
    const std::string& get(element_source source, Make&& make) {
        std::optional<std::string>& tail = tails_[static_cast<std::size_t>(source)];
        if (!tail) {
            tail = make(source_text(source));
        }
        return *tail;
    }

  private:
    std::array<std::optional<std::string>, 5> tails_;
};

}  // namespace footprint
