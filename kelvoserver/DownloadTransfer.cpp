#include "DownloadTransfer.h"

#include "ClientOutput.h"
#include "KelvoLog.h"
#include "WorkingDirectory.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QFile>
#include <QTcpSocket>

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

namespace {

// A download goes out in pieces of this size, each read once the last one has left.
constexpr qint64 DownloadPiece = 1 << 20;
constexpr qint64 WakePiece = 64 << 10;
// How long a download waits for a full socket before it leaves the rest to the event loop.
constexpr int DownloadWaitMs = 20;
constexpr qint64 DownloadSliceMs = 100;

}  // namespace

DownloadTransfer::DownloadTransfer(QTcpSocket& socket, ClientOutput& output, const QString& peer)
    : socket(socket), output(output), peer(peer) {}

DownloadTransfer::~DownloadTransfer() {
    delete file;
}

bool DownloadTransfer::start(const std::shared_ptr<WorkingDirectory>& dir,
                             const QByteArray& payload) {
    // Latin-1, unlike OpenFile's UTF-8: see UploadTransfer::open.
    const QString asked = QString::fromLatin1(upToNul(payload));
    QString why;
    const QString relative = WorkingDirectory::beneath(dir.get(), asked, why);
    const int fd = relative.isEmpty() ? -1 : dir->openRegular(relative, O_RDONLY, why);
    if (fd < 0) {
        qCInfo(logConnection).noquote()
            << QStringLiteral("download for %1: %2 refused (%3)").arg(peer, asked, why);
        return false;
    }
    auto* opened = new QFile;
    if (!opened->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete opened;
        return false;
    }
    // The file goes out as text-mode reading gives it here, that is without any carriage
    // return; removing them piece by piece is much cheaper on large files than the
    // per-read filtering of QIODevice::Text. The length goes first, so they are counted
    // first.
    const qint64 size = textLength(*opened);
    if (size < 0) {
        delete opened;
        return false;
    }
    output.sendHead(static_cast<char>(KelvoServerProtocols::FileContent), size);
    file = opened;
    name = relative;
    length = size;
    clock.start();
    left = size;
    asIs = size == opened->size();
    return true;
}

qint64 DownloadTransfer::textLength(QFile& file) {
    // Read rather than mapped: a mapping would count the whole file as the server's memory.
    QByteArray piece(DownloadPiece, Qt::Uninitialized);
    qint64 length = 0;
    qint64 n = 0;
    while ((n = file.read(piece.data(), piece.size())) > 0) {
        length += n;
        // memchr is the fast scan; carriage returns are rare in most files.
        const char* end = piece.constData() + n;
        for (const char* at = piece.constData();
             (at = static_cast<const char*>(std::memchr(at, '\r', end - at))) != nullptr; ++at) {
            --length;
        }
    }
    return n == 0 && file.seek(0) ? length : -1;
}

bool DownloadTransfer::sendMore() {
    // One piece at a time, each once the last has left the process: the socket's buffer in
    // the system holds the rest of the way.
    QElapsedTimer slice;
    slice.start();
    while (file != nullptr && socket.bytesToWrite() == 0 && left > 0) {
        if (asIs && socket.state() == QAbstractSocket::ConnectedState) {
            // Nothing to remove: the system copies the file to the socket by itself.
            off_t at = file->pos();
            const ssize_t n =
                ::sendfile(static_cast<int>(socket.socketDescriptor()), file->handle(), &at,
                           static_cast<size_t>(qMin(left, DownloadPiece)));
            if (n > 0) {
                file->seek(at);
                left -= n;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The socket is full. A client that reads on makes room within moments: waiting
            // for it here is much cheaper than a round through the event loop (nothing else
            // of this connection goes on during a download anyway). After a slice of it the
            // event loop gets its turn, so that the thread's events (a drain's signal, the
            // end of the thread) still come in.
            if (n < 0 && errno == EAGAIN && slice.elapsed() < DownloadSliceMs) {
                pollfd writable{static_cast<int>(socket.socketDescriptor()), POLLOUT, 0};
                if (::poll(&writable, 1, DownloadWaitMs) == 1 &&
                    (writable.revents & POLLOUT) != 0) {
                    continue;
                }
            }
            // A client that does not: a small piece waits in the socket's buffer, and its
            // leaving says when the system takes more. Or the file ended early.
        }
        const qint64 pieceSize = asIs ? WakePiece : DownloadPiece;
        QByteArray piece = file->read(qMin(left, pieceSize));
        if (const auto first = piece.indexOf('\r'); first >= 0) {
            piece.truncate(std::remove(piece.begin() + first, piece.end(), '\r') - piece.begin());
        }
        if (piece.isEmpty() && file->atEnd()) {
            // The file got shorter since it was measured: the announced length still
            // holds, so that the messages that follow stay readable.
            piece = QByteArray(qMin(left, DownloadPiece), '\n');
        }
        piece.truncate(qMin<qint64>(piece.size(), left));
        left -= piece.size();
        output.send(piece.constData(), piece.size());
    }
    if (file != nullptr && left == 0) {
        end();
        return true;
    }
    return false;
}

void DownloadTransfer::end() {
    qCInfo(logConnection).noquote() << QStringLiteral("download for %1: %2, %3 bytes in %4 s")
                                           .arg(peer, name)
                                           .arg(length)
                                           .arg(clock.elapsed() / 1000.0, 0, 'f', 3);
    drop();
}

void DownloadTransfer::drop() {
    delete file;
    file = nullptr;
    left = 0;
}

}  // namespace kelvoserver
