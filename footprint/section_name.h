#pragma once

#include <string>
#include <string_view>

namespace footprint {

// A section name read by the section naming convention
// ".<NR|R1|R2|R>_[<NS|S|CHK|NCHK>_]<VAR|CST|FN>", worked out once per section.
class section_name {
  public:
    section_name() = default;
    explicit section_name(std::string_view name);

    // False when the name does not follow the convention; the parts are then all none.
    bool follows_convention() const { return kind_ != kind::none; }

    // "variable", "constant" or "function" for a name of the convention, else empty.
    std::string data_type() const;
    // True for a name of the convention that is not "NR".
    bool is_translated() const;
    // The reading of the name; for a name outside the convention "Empty area" when
    // `empty_area`, else empty.
    std::string description(bool empty_area) const;

  private:
    enum class replication : unsigned char { none, replicas, replica_1, replica_2, not_replicated };
    enum class sharing : unsigned char { none, shared, non_shared, checked, non_checked };
    enum class kind : unsigned char { none, variables, constants, functions };

    replication replication_ = replication::none;
    sharing sharing_ = sharing::none;
    kind kind_ = kind::none;
};

}  // namespace footprint
