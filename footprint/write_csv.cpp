#include "footprint/write_csv.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "footprint/convert_to_string.h"

namespace footprint {

namespace {

void append_number(std::string& row, std::uint32_t value) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    row.append(text, end);
}

// ";" start ";" KSEG0 start ";" KSEG1 start
void append_starts(std::string& row, const memory_area& area) {
    row += ';';
    append_address(row, area.get_start_physical_address());
    row += ';';
    append_address(row, area.get_start_kseg0_address());
    row += ';';
    append_address(row, area.get_start_kseg1_address());
}

// "Debut;;" and the three views of the start.
void append_start_row(std::string& row, const memory_area& area) {
    row += "Debut;";
    append_starts(row, area);
    row += '\n';
}

// "Fin;;;;" and, when the size is known, the end and the size.
void append_end_row(std::string& row, const memory_area& area) {
    row += "Fin;;;;";
    if (area.is_size_set()) {
        row += ';';
        append_address(row, area.get_end_physical_address());
        row += ';';
        append_number(row, area.get_size());
    }
    row += '\n';
}

// The cells of a symbol row from its start on, written in one piece: ";" start ";" KSEG0
// start ";" KSEG1 start, then ";" end ";" size, or ";-;-" when the size is not known.
void append_symbol_cells(std::string& row, const memory_area& area) {
    char text[4 * 11 + 1 + 10];
    char* p = text;
    *p++ = ';';
    p = put_address(p, area.get_start_physical_address());
    *p++ = ';';
    p = put_address(p, area.get_start_kseg0_address());
    *p++ = ';';
    p = put_address(p, area.get_start_kseg1_address());
    if (area.is_size_set()) {
        *p++ = ';';
        p = put_address(p, area.get_end_physical_address());
        *p++ = ';';
        p = std::to_chars(p, text + sizeof text, area.get_size()).ptr;
    } else {
        *p++ = ';';
        *p++ = '-';
        *p++ = ';';
        *p++ = '-';
    }
    row.append(text, p);
}

// The tail of a symbol row for `source`, from `tails` or added to it.
const std::string& tail_of(std::vector<std::pair<const std::string*, std::string>>& tails,
                           const std::string& source, const std::string& data_type,
                           const char* translated) {
    for (const auto& [known, text] : tails) {
        if (known == &source) {
            return text;
        }
    }
    tails.emplace_back(&source, ";" + data_type + ";" + source + translated);
    return tails.back().second;
}

void flush(std::ostream& out, std::string& row) {
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
    row.clear();
}

}  // namespace

void write_csv_sections(std::ostream& out, const memory<section>& sections) {
    std::string row =
        "Table des sections\n"
        "Bloc;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Utilise (octets);Provenance;"
        "Description;Commentaire\n";
    std::uint32_t number = 0;
    for (const block<section>& b : sections.get_blocks()) {
        ++number;
        append_start_row(row, b);
        for (const section& s : b.get_memory_elements()) {
            append_number(row, number);
            row += ';';
            row += s.get_name();
            append_starts(row, s);
            if (s.is_size_set()) {
                row += ';';
                append_address(row, s.get_end_physical_address());
                row += ';';
                append_number(row, s.get_size());
                row += ';';
                append_number(row, s.get_used_size());
            } else {
                row += ";-;-;-";
            }
            row += ';';
            row += s.get_source();
            row += ';';
            row += s.get_description();
            row += '\n';
        }
        append_end_row(row, b);
        flush(out, row);
    }
    flush(out, row);
}

void write_csv_symbols(std::ostream& out, const memory<section>& sections,
                       const symbol_set& unplaced) {
    std::string row =
        "Table des symboles\n"
        "Section;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Type;Provenance;Traduit;"
        "Commentaire\n";
    if (!unplaced.empty()) {
        row += '\n';
        for (const symbol& s : unplaced) {
            row += "None;";
            row += s.get_name();
            append_symbol_cells(row, s);
            row += ";-;";
            row += s.get_source();
            row += ";-\n";
            if (row.size() >= 1 << 16) {
                flush(out, row);
            }
        }
    }
    for (const block<section>& b : sections.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            const auto& symbol_blocks = sec.get_symbols_memory().get_blocks();
            if (symbol_blocks.empty()) {
                continue;
            }
            const std::string data_type = sec.get_data_type();
            const char* const translated = sec.is_translated_section() ? ";oui\n" : ";non\n";
            // The last cells, ";" type ";" source ";" translated, are built once per source:
            // a section's rows alternate between a handful of sources.
            std::vector<std::pair<const std::string*, std::string>> tails;
            const std::string plain_head = sec.get_name() + ";";
            const std::string pointer_head = sec.get_name() + ";* ";
            row += '\n';
            append_start_row(row, sec);
            for (const block<symbol>& sb : symbol_blocks) {
                for (const symbol& s : sb.get_memory_elements()) {
                    row += s.is_pointer() ? pointer_head : plain_head;
                    row += s.get_name();
                    append_symbol_cells(row, s);
                    row += tail_of(tails, s.get_source(), data_type, translated);
                    if (row.size() >= 1 << 16) {
                        flush(out, row);
                    }
                }
            }
            append_end_row(row, sec);
        }
    }
    flush(out, row);
}

}  // namespace footprint
