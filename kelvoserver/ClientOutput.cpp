#include "ClientOutput.h"

#include "kelvowire/KelvoServerProtocols.h"

#include <QTcpSocket>

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace kelvoserver {

ClientOutput::ClientOutput(QTcpSocket& socket) : socket(socket) {}

QByteArray ClientOutput::head(char kind, qint64 length) {
    const QByteArray digits = QByteArray::number(length);
    QByteArray bytes;
    bytes.reserve(2 + digits.size());
    bytes.append(kind);
    bytes.append(static_cast<char>(digits.size()));
    bytes.append(digits);
    return bytes;
}

void ClientOutput::send(const char* data, qint64 size, const char* more, qint64 moreSize) {
    // Straight into the system's socket buffer while nothing waits in our own: that saves
    // a copy per byte and a trip through the event loop. What the system does not take
    // waits in the socket's buffer, in order.
    if (socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState) {
        iovec parts[2] = {{const_cast<char*>(data), static_cast<size_t>(size)},
                          {const_cast<char*>(more), static_cast<size_t>(moreSize)}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = moreSize > 0 ? 2 : 1;
        ssize_t sent = 0;
        do {
            sent = ::sendmsg(static_cast<int>(socket.socketDescriptor()), &message,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // On an error the socket's own write finds it again and reports it.
        const qint64 first = qMin<qint64>(qMax<qint64>(sent, 0), size);
        data += first;
        size -= first;
        const qint64 second = qMax<qint64>(sent, 0) - first;
        more += second;
        moreSize -= second;
    }
    if (size > 0) {
        socket.write(data, size);
    }
    if (moreSize > 0) {
        socket.write(more, moreSize);
    }
}

void ClientOutput::sendHead(char kind, qint64 length) {
    const QByteArray bytes = head(kind, length);
    send(bytes.constData(), bytes.size());
}

void ClientOutput::sendByte(char kind) {
    send(&kind, 1);
}

void ClientOutput::sendAck() {
    send(KelvoServerProtocols::Ack, 2);
}

void ClientOutput::sendRunMessage(const QByteArray& bytes, const char* data, qint64 size) {
    if (holdingBack) {
        heldBack.append(bytes);
        heldBack.append(data, size);
    } else {
        send(bytes.constData(), bytes.size(), data, size);
    }
}

void ClientOutput::holdRunMessages(bool hold) {
    holdingBack = hold;
    if (!hold && !heldBack.isEmpty()) {
        const QByteArray held = heldBack;
        heldBack.clear();
        send(held.constData(), held.size());
    }
}

void ClientOutput::dropHeld() {
    heldBack.clear();
}

}  // namespace kelvoserver
