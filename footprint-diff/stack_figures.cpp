/*
 * Recognises and reads the JSON figures of stackdepth. recognise() matches just the first bytes of
 * a file, without parsing; read() opens the path anew, takes it in whole and checks the members it
 * needs while copying them into the struct. The deepest figure is settled last, from the stacked
 * interrupts when the file has them, else from the entry points. Faults in read() go to
 * tools::fatal, and the code after such a call counts on it not returning.
 */
#include "footprint-diff/stack_figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/fatal.h"

namespace footprint_diff {

namespace {

// recognise() and read() both compare with this one text, so they agree on the name of the format.
constexpr std::string_view format_name = "stackdepth figures";

}  // namespace

// Opening with O_NONBLOCK keeps a FIFO without a writer from blocking here; fstat then turns it
// away before a byte is taken from it.
bool stack_figures::recognise(const std::string& path) {
    // Only a regular file is looked into: the first bytes of a pipe would be gone for the
    // reader of reports.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The match has to fit in these 256 bytes, white space between the tokens included.
    char head[256];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got <= 0) {
        return false;
    }
    std::string_view text(head, static_cast<std::size_t>(got));
    const auto skip = [&] {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
            text.remove_prefix(1);
        }
    };
    // Takes `word` off the front, after any white space. On a mismatch the && chain below stops,
    // so the tokens must come in exactly that order.
    const auto take = [&](std::string_view word) {
        skip();
        if (text.substr(0, word.size()) != word) {
            return false;
        }
        text.remove_prefix(word.size());
        return true;
    };
    return take("{") && take("\"format\"") && take(":") &&
           take("\"" + std::string(format_name) + "\"");
}

stack_figures stack_figures::read(const std::string& path) {
    stack_figures f;
    f.path = path;
    // Read to its end, a pipe as well as a file.
    std::string bytes;
    // Without O_NONBLOCK, unlike in recognise(), so that reading a pipe waits for its writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        tools::fatal("Error : cannot read " + path + ": " + std::strerror(errno));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved first, because close() may overwrite errno before the message is made.
            const int error = errno;
            ::close(fd);
            tools::fatal("Error : cannot read " + path + ": " + std::strerror(error));
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // simdjson may read past the end of its text, so the bytes are copied into a string with the
    // padding it needs.
    const simdjson::padded_string text(bytes);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto e = parser.parse(text).get(root); e != simdjson::SUCCESS) {
        tools::fatal("Error : " + path + " is not JSON: " + simdjson::error_message(e));
    }
    const auto fault = [&](const std::string& what) {
        tools::fatal("Error : " + path + " is not stack figures of stackdepth: " + what);
    };
    std::string_view format;
    if (root["format"].get(format) != simdjson::SUCCESS || format != format_name) {
        fault("no \"format\": \"stackdepth figures\"");
    }
    // The version stays 0 when the member is missing or no integer; is_int64 keeps that 0 out of
    // the message, which then says "(none)".
    std::int64_t version = 0;
    if (root["schema_version"].get(version) != simdjson::SUCCESS || version != 1) {
        tools::fatal("Error : " + path + " has schema version " +
                     (root["schema_version"].is_int64() ? std::to_string(version) : "(none)") +
                     " of the stack figures; footprint-diff reads version 1");
    }
    simdjson::dom::array entries;
    if (root["entries"].get(entries) != simdjson::SUCCESS) {
        fault("no list of entries");
    }
    for (simdjson::dom::element e : entries) {
        entry one;
        std::string_view name;
        bool bounded = false;
        if (e["function"].get(name) != simdjson::SUCCESS ||
            e["bounded"].get(bounded) != simdjson::SUCCESS) {
            fault("an entry without its function or whether it is bounded");
        }
        // Copied, since `name` points into the parser's memory, which is gone after this call.
        one.function = std::string(name);
        one.bounded = bounded;
        // The depth is asked for only when the entry is bounded; an unbounded one keeps 0, which
        // is no figure.
        if (bounded && e["depth"].get(one.depth) != simdjson::SUCCESS) {
            fault("the bounded entry " + one.function + " without its depth");
        }
        f.entries.push_back(std::move(one));
    }
    simdjson::dom::element budget;
    std::uint64_t budget_bytes = 0;
    // A budget that is absent, null or without a byte count is no fault and leaves f.budget empty.
    if (root["budget"].get(budget) == simdjson::SUCCESS && !budget.is_null() &&
        budget["bytes"].get(budget_bytes) == simdjson::SUCCESS) {
        f.budget = budget_bytes;
    }
    simdjson::dom::element stacked;
    bool stacked_bounded = false;
    // Where they are present and not null, the stacked interrupts settle the deepest figure by
    // themselves and the entry points are not searched. Unbounded ones need no depth.
    if (root["stacked"].get(stacked) == simdjson::SUCCESS && !stacked.is_null()) {
        if (stacked["bounded"].get(stacked_bounded) != simdjson::SUCCESS ||
            (stacked_bounded && stacked["depth"].get(f.deepest) != simdjson::SUCCESS)) {
            fault("stacked interrupts without their depth");
        }
        f.deepest_bounded = stacked_bounded;
        f.deepest_name = "interrupts on the deepest task";
        return f;
    }
    // The first unbounded entry ends the search, since no bounded depth can exceed it, and its
    // name replaces that of a bounded one found earlier.
    for (const entry& e : f.entries) {
        if (!e.bounded) {
            f.deepest_bounded = false;
            f.deepest_name = e.function;
            break;
        }
        // The empty name marks that nothing was taken yet, so a first entry of depth 0 still gives
        // its name. On equal depths the earlier one stays: of 100, 300, 300 the second is named.
        if (f.deepest_name.empty() || e.depth > f.deepest) {
            f.deepest = e.depth;
            f.deepest_name = e.function;
        }
    }
    return f;
}

}  // namespace footprint_diff
