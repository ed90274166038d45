#pragma once

#include <ostream>
#include <streambuf>

#include "common/output_file.h"

namespace tools {

// A std::ostream onto an output_file, for writers built on streams. It has no buffer of
// its own: every piece goes into the file's buffer, and errors are the file's to report.
class output_stream : public std::ostream {
  public:
    explicit output_stream(output_file& file);

  private:
    class file_buffer : public std::streambuf {
      public:
        explicit file_buffer(output_file& file) : file_(file) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize size) override;

      private:
        output_file& file_;
    };

    file_buffer buffer_;
};

}  // namespace tools
