// Who may connect: the listening addresses (--listen) and the networks let in (--allow),
// IPv4 and IPv6, with clients on loopback addresses of their own choosing.
#include "server_under_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class outcome {
    served,       // the connection answers Ping with Pong
    closed,       // the server closes it before it answers anything
    not_reached,  // nothing listens there
};

struct attempt {
    std::string from;  // source address
    std::string to;    // server address
    outcome expected;
};

// One server start and the connections tried against it, in order. The name also becomes part of
// the test's name, so it has to be unique in the suite and made of letters, digits or underscores.
struct access_case {
    const char* name;
    std::vector<std::string> options;
    std::vector<attempt> attempts;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name
// instead of a dump of its bytes.
void PrintTo(const access_case& c, std::ostream* os) {
    *os << c.name;
}

// Tries the text as IPv4 first and then as IPv6, and sets `size` to match the family found,
// because bind and connect need the length of the actual address type. Brackets are not understood
// here: "::1" works, "[::1]" gives false. On false, `size` is left as it was.
bool fill_address(const std::string& text, int port, sockaddr_storage& address, socklen_t& size) {
    address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        size = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        size = sizeof *v6;
        return true;
    }
    return false;
}

// What a client at `from` meets at `to`; `why` tells what happened otherwise.
outcome try_connection(const attempt& a, std::string& why) {
    sockaddr_storage source{}, target{};
    socklen_t source_size = 0, target_size = 0;
    // Port 0 for the source lets the system pick a free one, so only the client's address is
    // fixed. Attempts from the same address therefore don't compete for a port.
    if (!fill_address(a.from, 0, source, source_size) ||
        !fill_address(a.to, server_under_test::port, target, target_size)) {
        why = "bad address in the test";
        return outcome::not_reached;
    }
    const int fd = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The order matters: bind has to come before connect, since an unbound socket would get a
    // source address of the system's choice and the --allow cases would test the wrong client.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&source), source_size) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&target), target_size) != 0) {
        // The error text is taken before close(), which may change errno.
        why = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return outcome::not_reached;
    }
    const char ping = '\x10';
    // A closed connection may still take the byte: what comes back tells.
    (void)!send(fd, &ping, 1, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char reply = 0;
    // Stays `closed` when recv meets the end of the stream (0) or a reset (-1). Of the bytes that
    // can come back, 0x11 alone turns it into `served`.
    outcome result = outcome::closed;
    if (poll(&p, 1, 30000) != 1) {
        why = "no answer and no close within 30 s";
    } else if (recv(fd, &reply, 1, 0) == 1) {
        result = reply == '\x11' ? outcome::served : outcome::closed;
        why = "answered " + std::to_string(static_cast<unsigned char>(reply));
    }
    close(fd);
    return result;
}

// Turns the outcome into words so that a failed expectation reads "closed" against "served"
// instead of two numbers. The caller wraps one side in std::string, which makes the comparison one
// of contents and not of pointers.
const char* text(outcome o) {
    switch (o) {
        case outcome::served:
            return "served";
        case outcome::closed:
            return "closed";
        default:
            return "not reached";
    }
}

class KelvoserverAccess : public testing::TestWithParam<access_case> {};

TEST_P(KelvoserverAccess, OnlyTheseClientsReachTheServer) {
    server_under_test::options opts;
    opts.args = GetParam().options;
    opts.args.insert(opts.args.begin(), "--log");
    opts.args.insert(opts.args.end(), {"127.0.0.1", "4"});
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    // The log grows over all attempts of the case, so the number of refusal lines is compared with
    // the running total and not with one.
    int refusals = 0;
    for (const attempt& a : GetParam().attempts) {
        std::string why;
        EXPECT_EQ(text(try_connection(a, why)), std::string(text(a.expected)))
            << a.from << " to " << a.to << ": " << why;
        if (a.expected == outcome::closed) {
            ++refusals;
            const std::string line =
                "connection from " +
                (a.from.find(':') == std::string::npos ? a.from : "[" + a.from + "]") + ":";
            // The client can see the close before the log line is written, so the log is read
            // afresh on each try for up to 10 s.
            EXPECT_TRUE(eventually(
                [&] {
                    const std::string log = server.error_output();
                    std::size_t n = 0;
                    for (std::size_t at = 0;
                         (at = log.find("refused: not allowed", at)) != std::string::npos; ++at) {
                        ++n;
                    }
                    return n == static_cast<std::size_t>(refusals) &&
                           log.find(line) != std::string::npos;
                },
                10000))
                << server.error_output();
        }
    }
}

using o = outcome;

INSTANTIATE_TEST_SUITE_P(
    Lists, KelvoserverAccess,
    testing::Values(
        access_case{"EveryoneByDefault",
                    {},
                    {{"127.0.0.2", "127.0.0.1", o::served}, {"::1", "::1", o::served}}},
        // The dual-stack socket sees IPv4 clients as IPv4-mapped IPv6 addresses.
        access_case{"OneIpv4AddressOnTheDualStack",
                    {"--allow=127.0.0.1"},
                    {{"127.0.0.1", "127.0.0.1", o::served},
                     {"127.0.0.2", "127.0.0.1", o::closed},
                     {"::1", "::1", o::closed}}},
        access_case{"PrefixOf32",
                    {"--allow=127.0.0.2/32"},
                    {{"127.0.0.2", "127.0.0.1", o::served}, {"127.0.0.3", "127.0.0.1", o::closed}}},
        access_case{"PrefixOf8WithHostBits",
                    {"--allow=127.1.2.3/8"},
                    {{"127.0.0.9", "127.0.0.1", o::served}, {"::1", "::1", o::closed}}},
        access_case{"Ipv4PrefixOf0",
                    {"--allow=0.0.0.0/0"},
                    {{"127.0.0.5", "127.0.0.1", o::served}, {"::1", "::1", o::closed}}},
        access_case{"Ipv6PrefixOf128",
                    {"--allow=::1/128"},
                    {{"::1", "::1", o::served}, {"127.0.0.1", "127.0.0.1", o::closed}}},
        // A mapped peer is matched as IPv4 only.
        access_case{"Ipv6PrefixOf0",
                    {"--allow=::/0"},
                    {{"::1", "::1", o::served}, {"127.0.0.1", "127.0.0.1", o::closed}}},
        access_case{"SeveralInOneValueAndRepeated",
                    {"--allow=127.0.0.3, ::1", "--allow=127.0.0.4"},
                    {{"127.0.0.3", "127.0.0.1", o::served},
                     {"127.0.0.4", "127.0.0.1", o::served},
                     {"::1", "::1", o::served},
                     {"127.0.0.5", "127.0.0.1", o::closed}}},
        access_case{"ListenOnIpv4Only",
                    {"--listen=127.0.0.1"},
                    {{"127.0.0.1", "127.0.0.1", o::served}, {"::1", "::1", o::not_reached}}},
        access_case{"ListenOnIpv6Only",
                    {"--listen=[::1]"},
                    {{"::1", "::1", o::served}, {"127.0.0.1", "127.0.0.1", o::not_reached}}},
        access_case{"ListenTwiceAndAllow",
                    {"--listen=127.0.0.1", "--listen=::1", "--allow=::1"},
                    {{"::1", "::1", o::served},
                     {"127.0.0.1", "127.0.0.1", o::closed},
                     {"127.0.0.1", "127.0.0.2", o::not_reached}}}),
    [](const testing::TestParamInfo<access_case>& info) { return std::string(info.param.name); });

}  // namespace
