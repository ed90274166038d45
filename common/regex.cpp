// Compiles ECMAScript-style patterns with PCRE2 and matches byte strings against them. The
// constructor compiles the pattern, tries the JIT and records how many groups it has; a match then
// fills the caller's regex_match, or the regex's own scratch one, with offsets that the accessors
// cut out of the subject on demand. JIT stack and match context belong to the thread, not to a
// regex. The width macro must come before pcre2.h, which maps its generic names to the 8-bit
// functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regex.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"

namespace tools {

namespace {

// Repetitions of groups use JIT stack per iteration; long lines need room.
constexpr std::size_t jit_stack_start = 32 * 1024;
// A ceiling, not an allocation: the stack starts at 32 KiB and grows only as a match needs it.
constexpr std::size_t jit_stack_max = 1024 * 1024 * 1024;

struct jit_stack_holder {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    jit_stack_holder() {
        if (stack != nullptr && context != nullptr) {
            // With a null callback PCRE2 takes the last argument as the stack itself.
            pcre2_jit_stack_assign(context, nullptr, stack);
        }
        // The interpreter fallback keeps its backtracking on the heap; let it grow with the line.
        if (context != nullptr) {
            pcre2_set_heap_limit(context, 4u * 1024u * 1024u);  // in KiB: 4 GiB
            // Patterns of the programs are linear in the line; long lines must not hit a limit.
            pcre2_set_match_limit(context, UINT32_MAX);
            pcre2_set_depth_limit(context, UINT32_MAX);
        }
    }
    ~jit_stack_holder() {
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
};

jit_stack_holder& jit_stack() {
    // Two matches must not use one JIT stack at the same time, so each thread creates its own at
    // its first match.
    thread_local jit_stack_holder holder;
    return holder;
}

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
        return "error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct regex_match::data {
    pcre2_match_data* md = nullptr;
    ~data() { pcre2_match_data_free(md); }
};

regex_match::regex_match() : data_(std::make_unique<data>()) {}
regex_match::~regex_match() = default;

bool regex_match::matched(std::size_t i) const {
    if (i >= count_ || data_->md == nullptr) {
        return false;
    }
    // Offsets are read only below count_, which is 0 after a failed match, so stale ones are not
    // seen.
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_->md);
    return ov[2 * i] != PCRE2_UNSET;
}

std::optional<std::string_view> regex_match::group(std::size_t i) const {
    if (!matched(i)) {
        return std::nullopt;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_->md);
    // Offsets come in pairs of start and end: 3 and 7 for group 1 give substr(3, 4).
    return subject_.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
}

struct regex::impl {
    pcre2_code* code = nullptr;
    bool jit = false;
    std::size_t groups = 0;
    regex_match scratch;  // for matches without groups asked; the programs are single-threaded
    ~impl() { pcre2_code_free(code); }
};

regex::regex(std::string_view pattern, mode m) : impl_(std::make_unique<impl>()) {
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    // `.` stops at both CR and LF, as in ECMAScript.
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_ALT_BSUX);
    // `[]` is a class that matches nothing, a back reference to an unset group matches the empty
    // string, and `$` does not match before a final newline.
    uint32_t options =
        PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
    if (m == mode::whole) {
        // Anchoring both ends lets the matcher backtrack to a full match: `a|ab` accepts "ab"
        // through its second alternative.
        options |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    }
    int err = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                options, &err, &offset, cc);
    pcre2_compile_context_free(cc);
    if (impl_->code == nullptr) {
        throw regex_error(error_text(err) + " at offset " + std::to_string(offset));
    }
    // A failed JIT compilation is no error: matches() then uses the interpreter.
    impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
    uint32_t captures = 0;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    impl_->groups = captures;
}

regex::~regex() = default;
regex::regex(regex&&) noexcept = default;
regex& regex::operator=(regex&&) noexcept = default;

bool regex::matches(std::string_view subject) const {
    return matches(subject, impl_->scratch);
}

bool regex::matches(std::string_view subject, regex_match& m) const {
    // The block is reused while it has a pair for each capture and one for the whole match; a
    // larger one left by another regex also serves.
    if (m.data_->md == nullptr || pcre2_get_ovector_count(m.data_->md) < impl_->groups + 1) {
        pcre2_match_data_free(m.data_->md);
        m.data_->md = pcre2_match_data_create(static_cast<uint32_t>(impl_->groups + 1), nullptr);
        if (m.data_->md == nullptr) {
            fatal("out of memory while matching a regular expression");
        }
    }
    m.subject_ = subject;
    m.count_ = 0;
    // A view may hold a null pointer when empty; PCRE2 wants a valid address.
    auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() != nullptr ? subject.data() : "");
    jit_stack_holder& js = jit_stack();
    int rc = impl_->jit
                 ? pcre2_jit_match(impl_->code, text, subject.size(), 0, 0, m.data_->md, js.context)
                 : pcre2_match(impl_->code, text, subject.size(), 0, 0, m.data_->md, js.context);
    // PCRE2_NO_JIT is needed here, as pcre2_match would otherwise run the same JIT code again.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // Too deep for the JIT stack: the interpreter keeps its state on the heap.
        rc = pcre2_match(impl_->code, text, subject.size(), 0, PCRE2_NO_JIT, m.data_->md,
                         js.context);
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    if (rc < 0) {
        fatal("regular expression match failed: " + error_text(rc));
    }
    // Taken from the pattern, not from rc, which stops at the last group set: `(a)|(b)` on "a"
    // gives rc 2, but size() is 3 and matched(2) is false.
    m.count_ = impl_->groups + 1;
    return true;
}

std::optional<regex> try_compile(std::string_view pattern, regex::mode m) {
    try {
        return regex(pattern, m);
    } catch (const regex_error&) {
        return std::nullopt;
    }
}

}  // namespace tools
