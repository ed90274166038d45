#pragma once

#include <QtGlobal>

namespace kelvoserver {

// Bytes of the client connection: the first byte of each request, and the first byte of
// each server message. "OK" acknowledgements carry no kind byte.
namespace KelvoServerProtocols {

// TCP port the server listens on, on every local address.
constexpr quint16 ServerPort = 58612;

enum Request : quint8 {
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
};

// Requests above this byte are ignored without reply.
constexpr quint8 LastRequest = 0x10;

enum Message : quint8 {
    WorkDirMade = 0x02,
    Output = 0x08,
    Finished = 0x09,
    FileContent = 0x0B,
    Pong = 0x11,
};

// The acknowledgement: two bytes, no kind byte and no length.
constexpr char Ack[] = "OK";

}  // namespace KelvoServerProtocols

}  // namespace kelvoserver
