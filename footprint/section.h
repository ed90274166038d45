#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "footprint/memory.h"
#include "footprint/memory_area.h"
#include "footprint/symbol.h"

namespace footprint {

// A section of the linked image. It collects the symbols that lie inside it, grouped into
// blocks, and reads its own name by the section naming convention
// ".<NR|R1|R2|R>_[<NS|S|CHK|NCHK>_]<VAR|CST|FN>".
class section : public memory_area {
  public:
    section();
    section(const std::string& name, const std::uint32_t& start);

    memory<symbol>& get_symbols_memory() { return symbols_; }
    const memory<symbol>& get_symbols_memory() const { return symbols_; }

    // Adds the symbol to the symbols memory when this section contains it.
    bool try_insert(const symbol& s);
    bool try_insert(symbol&& s);
    // The symbol in a node of a symbol_set: linked in as it is when this section contains
    // it; otherwise `node` keeps it.
    bool try_insert(symbol_set::node_type&& node);

    // The summed extent of the section's symbol blocks.
    std::uint32_t get_used_size() const { return symbols_.get_used_size(); }

    // "variable", "constant" or "function" for a name of the convention, else empty.
    std::string get_data_type() const;
    // True for a name of the convention that is not "NR".
    bool is_translated_section() const;
    // The reading of the name, "Empty area" for a free-space section outside the
    // convention, else empty.
    std::string get_description() const;

    // The parts of the name, worked out once when the section is built.
    enum class replication : unsigned char { none, replicas, replica_1, replica_2, not_replicated };
    enum class sharing : unsigned char { none, shared, non_shared, checked, non_checked };
    enum class kind : unsigned char { none, variables, constants, functions };

    // False when the name does not follow the convention; the parts are then all none.
    bool follows_convention() const { return kind_ != kind::none; }

  private:
    void read_name();

    memory<symbol> symbols_;
    replication replication_ = replication::none;
    sharing sharing_ = sharing::none;
    kind kind_ = kind::none;
};

using section_set = std::set<section, memory_area::classcomp>;

}  // namespace footprint
