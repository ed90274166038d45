#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "footprint/convert_to_string.h"
#include "footprint/memory.h"
#include "footprint/report_pieces.h"
#include "footprint/run_context.h"
#include "footprint/section.h"
#include "footprint/source_tails.h"
#include "footprint/symbol.h"

namespace footprint {

namespace {

// The rows are built as text (the symbol rows on several threads) and written in pieces.

// ";" start ";" KSEG0 start ";" KSEG1 start
void append_starts(std::string& text, const auto& area) {
    text += ';';
    append_address(text, area.get_start_physical_address());
    text += ';';
    append_address(text, area.get_start_kseg0_address());
    text += ';';
    append_address(text, area.get_start_kseg1_address());
}

// "Debut;;" and the three views of the start.
void append_start_row(std::string& text, const auto& area) {
    text += "Debut;";
    append_starts(text, area);
    text += '\n';
}

void append_number(std::string& text, std::uint64_t value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "Fin;;;;" and, when the size is known, the end and the size.
void append_end_row(std::string& text, const auto& area) {
    text += "Fin;;;;";
    if (area.is_size_set()) {
        text += ';';
        append_address(text, area.get_end_physical_address());
        text += ';';
        append_number(text, area.get_size());
    }
    text += '\n';
}

// The cells of a symbol row from its start on come in one piece: ";" start ";" KSEG0 start
// ";" KSEG1 start, then ";" end ";" size, or ";-;-" when the size is not known.
constexpr std::size_t symbol_cells_size = 4 * 11 + 1 + 10;

char* put_symbol_cells(char* p, const auto& area) {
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
        p = std::to_chars(p, p + 10, area.get_size()).ptr;
    } else {
        *p++ = ';';
        *p++ = '-';
        *p++ = ';';
        *p++ = '-';
    }
    return p;
}

// The rows of a piece formatted through a pointer into room made once: a row is a few
// short copies, and appending them to the string one by one cost more than the copies.
class rows {
  public:
    // Room for the rows of `symbols`, each at most `fixed` characters besides its name.
    rows(std::string& text, std::span<const symbol> symbols, std::size_t fixed) : text_(text) {
        std::size_t most = symbols.size() * (fixed + symbol_cells_size);
        for (const symbol& s : symbols) {
            most += s.get_name().size();
        }
        const std::size_t at = text.size();
        text.resize(at + most);
        p_ = text.data() + at;
    }
    rows(const rows&) = delete;
    rows& operator=(const rows&) = delete;
    ~rows() { text_.resize(static_cast<std::size_t>(p_ - text_.data())); }

    void put(std::string_view part) {
        std::memcpy(p_, part.data(), part.size());
        p_ += part.size();
    }
    void put_cells(const symbol& s) { p_ = put_symbol_cells(p_, s); }

  private:
    std::string& text_;
    char* p_;
};

// "Table des sections": the sections block by block, each block between its "Debut" and
// "Fin" rows.
void write_csv_sections(tools::output_file& out, const memory<section>& sections) {
    out.write(
        "Table des sections\n"
        "Bloc;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Utilise (octets);Provenance;"
        "Description;Commentaire\n");
    std::uint32_t number = 0;
    std::string text;
    for (const block<section>& b : sections.get_blocks()) {
        ++number;
        text.clear();
        append_start_row(text, b);
        for (const section& s : b.get_memory_elements()) {
            append_number(text, number);
            text += ';';
            text += s.get_name();
            append_starts(text, s);
            if (s.is_size_set()) {
                text += ';';
                append_address(text, s.get_end_physical_address());
                text += ';';
                append_number(text, s.get_size());
                text += ';';
                append_number(text, s.get_used_size());
            } else {
                text += ";-;-;-";
            }
            text += ';';
            text += s.get_source();
            text += ';';
            text += s.get_description();
            text += '\n';
        }
        append_end_row(text, b);
        out.write(text);
    }
}

// "Table des symboles": the symbols that no section holds, then the symbols of each section
// that holds any, section by section. The rows are formatted on up to `threads` threads;
// the text does not depend on their number.
void write_csv_symbols(tools::output_file& out, const memory<section>& sections,
                       std::span<const symbol> unplaced, unsigned threads) {
    out.write(
        "Table des symboles\n"
        "Section;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Type;Provenance;Traduit;"
        "Commentaire\n");
    std::size_t longest_source = 0;
    for (const element_source source :
         {element_source::none, element_source::flash, element_source::ram,
          element_source::output_mapping, element_source::elf_file}) {
        longest_source = std::max(longest_source, source_text(source).size());
    }
    write_pieces(out, report_pieces(sections, unplaced), threads,
                 [longest_source](std::string& text, const report_piece& piece) {
                     if (piece.owner == nullptr) {
                         if (piece.opens) {
                             text += '\n';
                         }
                         const std::string_view head = "None;";
                         rows out(text, piece.symbols, head.size() + 3 + longest_source + 3);
                         for (const symbol& s : piece.symbols) {
                             out.put(head);
                             out.put(s.get_name());
                             out.put_cells(s);
                             out.put(";-;");
                             out.put(s.get_source());
                             out.put(";-\n");
                         }
                         return;
                     }
                     const section& sec = *piece.owner;
                     if (sec.get_symbols_memory().get_blocks().empty()) {
                         return;  // no rows for a section without symbols
                     }
                     const std::string data_type = sec.get_data_type();
                     const char* const translated =
                         sec.is_translated_section() ? ";oui\n" : ";non\n";
                     // The last cells, ";" type ";" source ";" translated.
                     source_tails tails;
                     const auto tail = [&](const std::string& source) {
                         return ";" + data_type + ";" + source + translated;
                     };
                     const std::string plain_head = sec.get_name() + ";";
                     const std::string pointer_head = sec.get_name() + ";* ";
                     if (piece.opens) {
                         text += '\n';
                         append_start_row(text, sec);
                     }
                     {
                         rows out(text, piece.symbols,
                                  pointer_head.size() + 2 + data_type.size() + longest_source + 5);
                         for (const symbol& s : piece.symbols) {
                             out.put(s.is_pointer() ? pointer_head : plain_head);
                             out.put(s.get_name());
                             out.put_cells(s);
                             out.put(tails.get(s.source(), tail));
                         }
                     }
                     if (piece.closes) {
                         append_end_row(text, sec);
                     }
                 });
}

}  // namespace

// "Generated on " and the stamp, an empty line, the two tables with an empty line between
// them.
void write_csv_report(tools::output_file& out, const run_context& run) {
    out.write("Generated on " + run.stamp + "\n");
    write_csv_sections(out, run.analysis.section_memory);
    out.write('\n');
    write_csv_symbols(out, run.analysis.section_memory, run.analysis.unplaced, run.threads);
}

}  // namespace footprint
