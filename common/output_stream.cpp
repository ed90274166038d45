/*
 * Connects stream formatting to an output_file through a stream buffer without a put area, so
 * characters arrive by overflow or xsputn.
 */
#include "common/output_stream.h"

#include <string_view>

namespace tools {

// The base is built before buffer_, so it starts with no buffer; rdbuf then attaches it and clears
// the error state.
output_stream::output_stream(output_file& file) : std::ostream(nullptr), buffer_(file) {
    rdbuf(&buffer_);
}

output_stream::file_buffer::int_type output_stream::file_buffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        file_.write(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
}

std::streamsize output_stream::file_buffer::xsputn(const char* text, std::streamsize size) {
    file_.write(std::string_view(text, static_cast<std::size_t>(size)));
    return size;
}

}  // namespace tools
