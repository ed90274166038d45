#pragma once

#include <QtGlobal>

namespace kelvoserver {

// Bytes of the one registration exchange with the dispatcher service.
namespace KelvoDispatcherProtocols {

// The dispatcher listens one above the server's own port.
constexpr quint16 DispatcherPort = 58613;

// Kind byte of the registration message (server to dispatcher).
constexpr quint8 Register = 0x01;

// The dispatcher's reply byte that refuses the server; every other outcome accepts it.
constexpr quint8 Refused = 0x02;

}  // namespace KelvoDispatcherProtocols

}  // namespace kelvoserver
