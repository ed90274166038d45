#pragma once

#include <cstdint>

namespace kelvoserver {

// Bytes of the client connection: the first byte of each request, and the first byte of
// each server message. "OK" acknowledgements carry no kind byte. The server, the clients of
// tools/ and the fuzz target share this header, so it needs nothing but the standard library.
namespace KelvoServerProtocols {

// TCP port the server listens on, on every local address.
constexpr std::uint16_t ServerPort = 58612;

enum Request : std::uint8_t {
    MakeWorkDir = 0x01,
    OpenFile = 0x03,
    FileSize = 0x04,
    CloseFile = 0x05,
    RunKelvo = 0x06,
    Interrupt = 0x07,
    GetFile = 0x0A,
    Close = 0x0C,
    CleanUp = 0x0D,
    Ping = 0x10,
    // One past the highest request: a new request goes above, just before it.
    RequestEnd
};

// Requests above this byte are ignored without reply.
constexpr std::uint8_t LastRequest = RequestEnd - 1;

enum Message : std::uint8_t {
    WorkDirMade = 0x02,
    Output = 0x08,
    Finished = 0x09,
    FileContent = 0x0B,
    Pong = 0x11,
};

// The acknowledgement: two bytes, no kind byte and no length.
constexpr char Ack[] = "OK";

// Every text a request carries (names, scripts, interrupts) ends at its first NUL byte.
template <typename Bytes>
Bytes upToNul(const Bytes& bytes) {
    const auto nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

}  // namespace KelvoServerProtocols

}  // namespace kelvoserver
