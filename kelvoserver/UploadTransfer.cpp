#include "UploadTransfer.h"

#include "ConnectionLimits.h"
#include "KelvoLog.h"
#include "WorkingDirectory.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QFile>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

namespace {

// Upload data comes in pieces of this size; after a slice the event loop gets its turn.
constexpr qint64 UploadPiece = 1 << 20;
constexpr qint64 UploadSliceMs = 100;

}  // namespace

UploadTransfer::UploadTransfer(const QString& peer, const ConnectionLimits& limits)
    : peer(peer), limits(limits) {}

UploadTransfer::~UploadTransfer() {
    delete file;
}

void UploadTransfer::open(const std::shared_ptr<WorkingDirectory>& workDir,
                          const QByteArray& payload) {
    // A second OpenFile must not leave the first file open and unreachable.
    close();
    // Upload names are read as UTF-8 and download names as Latin-1. It looks like a slip,
    // but clients rely on it: they fetch a non-ASCII name by its Latin-1 bytes. Keep both.
    name = QString::fromUtf8(upToNul(payload));
    open_ = true;
    received = 0;
    written = 0;
    refusal.clear();
    clock.start();
    const QString relative = WorkingDirectory::beneath(workDir.get(), name, refusal);
    if (!relative.isEmpty()) {
        // Truncated in the open, which truncates a regular file only (an ftruncate after
        // the open made uploads over an earlier file markedly slower on ext4).
        const int fd = workDir->openRegular(relative, O_WRONLY | O_CREAT | O_TRUNC, refusal);
        if (fd >= 0) {
            auto* opened = new QFile;
            if (opened->open(fd, QIODevice::WriteOnly | QIODevice::Text,
                             QFileDevice::AutoCloseHandle)) {
                file = opened;
                dir = workDir;
                name = relative;
                // What the directory holds besides this upload: uploads and what runs wrote.
                base = limits.policy().workdirQuota > 0 ? dir->allocatedBytes() : 0;
            } else {
                refusal = opened->errorString();
                ::close(fd);
                delete opened;
            }
        }
    }
    expected = 0;
}

void UploadTransfer::setSize(const QByteArray& payload) {
    // 64 bits, so that a file of more than 2 GiB is taken as data and not as requests; a
    // negative size or one that is no number expects no data.
    bool number = false;
    const qint64 size = payload.toLongLong(&number, 10);
    expected = number && size > 0 ? size : 0;
    if (expected > 0) {
        piece.resize(qMin(expected, UploadPiece));
        // An upload announced beyond the quota is refused before its data comes.
        if (file != nullptr && !limits.withinQuota(base + written + expected)) {
            discard(QStringLiteral("working directory quota of %1 bytes reached")
                        .arg(limits.policy().workdirQuota));
        }
    }
}

qint64 UploadTransfer::take(QTcpSocket& socket) {
    // All that is there is data, taken in pieces through one buffer rather than as one
    // more copy of it all: first what the socket's buffer holds, then, while data is still
    // due, straight from the system into the piece, which saves copying every byte through
    // the socket's buffer. A read past the count is a chunk like any other, written whole;
    // after the count the socket's buffer takes the next request in as usual. After a slice
    // the event loop gets its turn.
    qint64 taken = 0;
    for (qint64 n = 0; (n = socket.read(piece.data(), piece.size())) > 0;) {
        if (file != nullptr) {
            write(piece.constData(), n);
        }
        taken += n;
    }
    QElapsedTimer slice;
    slice.start();
    while (taken < expected && socket.state() == QAbstractSocket::ConnectedState &&
           slice.elapsed() < UploadSliceMs) {
        const ssize_t n = ::recv(static_cast<int>(socket.socketDescriptor()), piece.data(),
                                 static_cast<size_t>(piece.size()), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // nothing more for now, or the end or an error, which the socket finds
        }
        if (file != nullptr) {
            write(piece.constData(), n);
        }
        taken += n;
    }
    received += taken;
    const qint64 left = expected - taken;
    expected = left > 0 ? left : 0;
    if (left <= 0) {
        piece = QByteArray();
    }
    return taken;
}

void UploadTransfer::write(const char* data, qint64 size) {
    if (!limits.withinQuota(base + written + size)) {
        discard(QStringLiteral("working directory quota of %1 bytes reached")
                    .arg(limits.policy().workdirQuota));
        return;
    }
    // Through the descriptor: each piece goes out in one write, QFile's buffer adds nothing.
    const int fd = file->handle();
    for (qint64 at = 0; at < size;) {
        const ssize_t n = ::write(fd, data + at, static_cast<size_t>(size - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        at += n;
    }
    written += size;
}

void UploadTransfer::discard(const QString& why) {
    delete file;
    file = nullptr;
    dir->remove(name);
    dir.reset();
    refusal = why;
    qCInfo(logConnection).noquote()
        << QStringLiteral("limit reached for %1: %2; upload %3 removed").arg(peer, why, name);
}

void UploadTransfer::close() {
    if (file != nullptr) {
        file->close();
        delete file;
        file = nullptr;
    }
    dir.reset();
    if (!open_) {
        return;
    }
    open_ = false;
    const double seconds = clock.elapsed() / 1000.0;
    if (refusal.isEmpty()) {
        qCInfo(logConnection).noquote() << QStringLiteral("upload from %1: %2, %3 bytes in %4 s")
                                               .arg(peer, name)
                                               .arg(received)
                                               .arg(seconds, 0, 'f', 3);
    } else {
        qCInfo(logConnection).noquote()
            << QStringLiteral("upload from %1: %2 refused (%3), %4 bytes discarded")
                   .arg(peer, name, refusal)
                   .arg(received);
    }
}

}  // namespace kelvoserver
