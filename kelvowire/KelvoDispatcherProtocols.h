#pragma once

#include <cstdint>

namespace kelvoserver {

// Bytes of the one registration exchange between the server and the dispatcher service.
// The server and the stand-in dispatcher of tools/ share this header.
namespace KelvoDispatcherProtocols {

// The dispatcher listens one above the server's own port.
constexpr std::uint16_t DispatcherPort = 58613;

// Kind byte of the registration message (server to dispatcher).
constexpr std::uint8_t Register = 0x01;

// The dispatcher's reply byte that refuses the server; every other outcome accepts it.
constexpr std::uint8_t Refused = 0x02;

}  // namespace KelvoDispatcherProtocols

}  // namespace kelvoserver
