/*
 * Formats two semicolon-separated tables as text and hands them to the output file. The section
 * table is built block by block in one reused string on the calling thread. The symbol table is
 * cut into report pieces, and a callback turns each piece into rows using just that piece and its
 * own locals, which lets the pieces be formatted on several threads. The append helpers take any
 * area with start, end and size accessors, so blocks, sections and symbols share one column
 * layout. An unknown size leaves the closing row of an area short and puts dashes in the other
 * rows.
 */
#include "footprint/write_csv.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "footprint/convert_to_string.h"
#include "footprint/report_pieces.h"
#include "footprint/source_tails.h"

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
    // append_starts begins with its own separator, so the second cell stays empty and the
    // addresses fall under the three "Debut" columns.
    text += "Debut;";
    append_starts(text, area);
    text += '\n';
}

// A 64-bit value has at most 20 digits, so the buffer always suffices. std::to_chars writes no
// terminator; the pointer it returns bounds the append.
void append_number(std::string& text, std::uint64_t value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "Fin;;;;" and, when the size is known, the end and the size.
void append_end_row(std::string& text, const auto& area) {
    // The four separators leave the name and the three start cells empty, so the end lands in the
    // sixth column, "Fin".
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

void append_symbol_cells(std::string& text, const auto& area) {
    // Room for four addresses of up to ten characters, each with its separator, then a separator
    // and the ten digits of the largest 32-bit size: 55 characters. put_address is given no bound,
    // so a wider address or another cell needs a larger array.
    char cells[4 * 11 + 1 + 10];
    char* p = cells;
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
        p = std::to_chars(p, cells + sizeof cells, area.get_size()).ptr;
    } else {
        *p++ = ';';
        *p++ = '-';
        *p++ = ';';
        *p++ = '-';
    }
    text.append(cells, p);
}

}  // namespace

void write_csv_sections(tools::output_file& out, const memory<section>& sections) {
    out.write(
        "Table des sections\n"
        "Bloc;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Utilise (octets);Provenance;"
        "Description;Commentaire\n");
    // Blocks are numbered from 1, and each section row repeats the number of its block in the
    // first cell.
    std::uint32_t number = 0;
    std::string text;
    for (const block<section>& b : sections.get_blocks()) {
        ++number;
        // Clearing keeps the capacity, so later blocks reuse the memory of earlier ones.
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
                // Three dashes stand for end, size and used size, which keeps the source and
                // description in their columns.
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

void write_csv_symbols(tools::output_file& out, const memory<section>& sections,
                       std::span<const symbol> unplaced, unsigned threads) {
    out.write(
        "Table des symboles\n"
        "Section;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Type;Provenance;Traduit;"
        "Commentaire\n");
    write_pieces(out, report_pieces(sections, unplaced), threads,
                 [](std::string& text, const report_piece& piece) {
                     if (piece.owner == nullptr) {
                         // A long run of symbols may be cut into several pieces; only the one that
                         // opens it writes the blank line.
                         if (piece.opens) {
                             text += '\n';
                         }
                         for (const symbol& s : piece.symbols) {
                             text += "None;";
                             text += s.get_name();
                             append_symbol_cells(text, s);
                             // Outside a section there is no data type and no translation state,
                             // so both cells hold a dash.
                             text += ";-;";
                             text += s.get_source();
                             text += ";-\n";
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
                     // Within one piece the tail varies with the source alone, so tails can build
                     // it once per source and reuse it for the other rows.
                     const auto tail = [&](const std::string& source) {
                         return ";" + data_type + ";" + source + translated;
                     };
                     const std::string plain_head = sec.get_name() + ";";
                     // A pointer entry shows as "* " before its name: in section .data, buf gives
                     // ".data;* buf;".
                     const std::string pointer_head = sec.get_name() + ";* ";
                     if (piece.opens) {
                         text += '\n';
                         append_start_row(text, sec);
                     }
                     for (const symbol& s : piece.symbols) {
                         text += s.is_pointer() ? pointer_head : plain_head;
                         text += s.get_name();
                         append_symbol_cells(text, s);
                         text += tails.get(s.source(), tail);
                     }
                     // A section cut into three pieces still gets one "Debut" row, from the first,
                     // and one "Fin" row, from the last.
                     if (piece.closes) {
                         append_end_row(text, sec);
                     }
                 });
}

void write_csv_report(tools::output_file& out, const run_context& run) {
    out.write("Generated on " + run.stamp + "\n");
    write_csv_sections(out, run.analysis.section_memory());
    out.write('\n');
    write_csv_symbols(out, run.analysis.section_memory(), run.analysis.unplaced(), run.threads);
}

}  // namespace footprint
