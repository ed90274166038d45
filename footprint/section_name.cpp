/*
 * Matches a section name against one pattern at construction and keeps its three parts as enums.
 * The other methods only turn those enums into text or a yes or no, without looking at the name
 * again. A kind other than none is what marks a name as matched, so the constructor must set it
 * for every match.
 */
#include "footprint/section_name.h"

#include "common/regex.h"

namespace footprint {

section_name::section_name(std::string_view name) {
    // Static, so the pattern is compiled once and shared by all names. Its groups are replication,
    // optional sharing and kind: .R2_NCHK_FN gives R2, NCHK and FN.
    static const tools::regex convention("^\\.(NR|R1|R2|R)_(?:(NS|S|CHK|NCHK)_)?(VAR|CST|FN)$",
                                         tools::regex::mode::whole);
    tools::regex_match match;
    if (!convention.matches(name, match)) {
        return;
    }
    const std::string_view rep = match.str(1);
    replication_ = rep == "R"    ? replication::replicas
                   : rep == "R1" ? replication::replica_1
                   : rep == "R2" ? replication::replica_2
                                 : replication::not_replicated;
    const std::string_view share = match.str(2);
    sharing_ = share == "S"      ? sharing::shared
               : share == "NS"   ? sharing::non_shared
               : share == "CHK"  ? sharing::checked
               : share == "NCHK" ? sharing::non_checked
                                 : sharing::none;
    const std::string_view what = match.str(3);
    // The last branch stands for FN, the only word left; a new word in the pattern needs its own
    // branch here, or it would be read as functions.
    kind_ = what == "VAR" ? kind::variables : what == "CST" ? kind::constants : kind::functions;
}

std::string section_name::data_type() const {
    switch (kind_) {
        case kind::variables:
            return "variable";
        case kind::constants:
            return "constant";
        case kind::functions:
            return "function";
        case kind::none:
            break;
    }
    return "";
}

bool section_name::is_translated() const {
    // The convention test is needed because an unmatched name has replication none, which also
    // differs from not_replicated.
    return follows_convention() && replication_ != replication::not_replicated;
}

std::string section_name::description(bool empty_area) const {
    if (!follows_convention()) {
        return empty_area ? "Empty area" : "";
    }
    // Each part but the last ends in a space, so a part left out leaves no gap: .R1_CHK_VAR reads
    // "Replica 1 checked variables" and .NR_FN reads "Non Replicated functions".
    std::string text;
    switch (replication_) {
        case replication::replicas:
            text = "Replicas ";
            break;
        case replication::replica_1:
            text = "Replica 1 ";
            break;
        case replication::replica_2:
            text = "Replica 2 ";
            break;
        case replication::not_replicated:
        case replication::none:
            text = "Non Replicated ";
            break;
    }
    switch (sharing_) {
        case sharing::shared:
            text += "shared ";
            break;
        case sharing::non_shared:
            text += "non shared ";
            break;
        case sharing::checked:
            text += "checked ";
            break;
        case sharing::non_checked:
            text += "non checked ";
            break;
        case sharing::none:
            break;
    }
    switch (kind_) {
        case kind::variables:
            text += "variables";
            break;
        case kind::constants:
            text += "constants";
            break;
        case kind::functions:
        case kind::none:
            text += "functions";
            break;
    }
    return text;
}

}  // namespace footprint
