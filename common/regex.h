#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Thin wrapper over PCRE2 (8-bit, JIT) that reads ECMAScript-style patterns.
// Works on bytes: subjects need not be valid UTF-8 and may hold NUL bytes.

namespace tools {

// A pattern that does not compile: caught where a pattern the user gave is compiled
// (try_compile).
class regex_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class regex;

// Capture groups of the last successful match. Views point into the subject,
// which must outlive them.
class regex_match {
  public:
    regex_match();
    ~regex_match();
    regex_match(const regex_match&) = delete;
    regex_match& operator=(const regex_match&) = delete;

    // Number of groups, group 0 (the whole match) included.
    std::size_t size() const { return count_; }
    // False when group i did not take part in the match.
    bool matched(std::size_t i) const;
    // The text of group i; nullopt when it did not take part.
    std::optional<std::string_view> group(std::size_t i) const;
    // The text of group i, empty when it did not take part.
    std::string_view str(std::size_t i) const { return group(i).value_or(std::string_view{}); }

  private:
    friend class regex;
    struct data;
    std::unique_ptr<data> data_;
    std::string_view subject_;
    std::size_t count_ = 0;
};

class regex {
  public:
    enum class mode {
        search,  // match anywhere in the subject
        whole,   // the pattern must match the entire subject
    };

    // Throws regex_error when the pattern does not compile.
    explicit regex(std::string_view pattern, mode m = mode::search);
    ~regex();
    regex(regex&&) noexcept;
    regex& operator=(regex&&) noexcept;
    regex(const regex&) = delete;
    regex& operator=(const regex&) = delete;

    // Not for concurrent use of one object: the group-less form keeps scratch space.
    bool matches(std::string_view subject) const;
    bool matches(std::string_view subject, regex_match& m) const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// The compiled pattern, or nullopt when it does not compile: regex_error caught here once for
// all the programs (each prints its own message).
std::optional<regex> try_compile(std::string_view pattern, regex::mode m = regex::mode::search);

}  // namespace tools
