#pragma once

#include <QByteArray>
#include <QtGlobal>

class QTcpSocket;

namespace kelvoserver {

// What goes to a connection's client, in order. Bytes go straight into the system's socket
// buffer while nothing waits in the socket's own, the rest through it. While a download goes
// out, the messages of a batch run are held back and follow it, so that none lands inside
// the file's bytes.
class ClientOutput {
  public:
    explicit ClientOutput(QTcpSocket& socket);

    // The kind byte, the count of digits and the digits of `length`.
    static QByteArray head(char kind, qint64 length);

    // Sends `data`, then `more`, after everything sent before.
    void send(const char* data, qint64 size, const char* more = nullptr, qint64 moreSize = 0);
    void sendHead(char kind, qint64 length);
    void sendByte(char kind);
    void sendAck();
    // A run's message (its head and data): sent, or held back during a download.
    void sendRunMessage(const QByteArray& head, const char* data = nullptr, qint64 size = 0);
    // From a download's start to its end; at the end what was held goes out.
    void holdRunMessages(bool hold);
    bool holding() const { return holdingBack; }
    // The client is gone: nothing held is sent.
    void dropHeld();

  private:
    QTcpSocket& socket;
    bool holdingBack = false;
    QByteArray heldBack;
};

}  // namespace kelvoserver
