#include "KelvoSocket.h"

#include "CommandInterrupt.h"
#include "KelvoLog.h"
#include "KelvoService.h"
#include "RunProcesses.h"
#include "RunSlots.h"
#include "ServerKelvoProcess.h"
#include "ServiceRegistry.h"
#include "WorkingDirectory.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QDir>
#include <QMetaObject>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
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
// The most taken in at once: larger than any request a client sends in one piece, so that
// each request is still read whole; upload data then comes in pieces of this size.
constexpr qint64 RequestBound = 4 << 20;
constexpr qint64 UploadPiece = 1 << 20;
constexpr qint64 UploadSliceMs = 100;

// How often the processes a run left at its end are looked for until they are gone.
constexpr int LeftoverPollMs = 50;

// Why a name beneath the working directory could not be opened.
QString openFailure(int error) {
    // A link out of the directory, or an absolute one.
    if (error == EXDEV || error == ELOOP) {
        return QStringLiteral("a link leads outside the working directory");
    }
    if (error == ENOTSUP) {
        return QStringLiteral("not a regular file");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

KelvoSocket::KelvoSocket(const QString& kelvoProgram, const QString& resourcePath, QObject* parent)
    : QTcpSocket(parent), kelvoProgram(kelvoProgram), resourcePath(resourcePath) {
    // Without a bound the socket takes in all the system has received (up to tens of MiB
    // each time on loopback); the rest waits in the system, and the client with it.
    setReadBufferSize(RequestBound);
    connect(this, &QIODevice::bytesWritten, this, &KelvoSocket::drained);
    connect(this, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState) {
            peerGone();
        }
    });
    runLimitTimer.setSingleShot(true);
    runKillTimer.setSingleShot(true);
    idleTimer.setSingleShot(true);
    // A limit fires no earlier than its value (a coarse timer may fire 5 % early).
    runLimitTimer.setTimerType(Qt::PreciseTimer);
    runKillTimer.setTimerType(Qt::PreciseTimer);
    leftoverTimer.setInterval(LeftoverPollMs);
    connect(&runLimitTimer, &QTimer::timeout, this, &KelvoSocket::runTimeLimitReached);
    connect(
        &runKillTimer, &QTimer::timeout, this, [this] {
            if (!runActive) {
                return;
            }
            qCInfo(logRun).noquote()
                << QStringLiteral("run for %1 still goes %2 ms after SIGTERM: SIGKILL to pid %3")
                       .arg(peerText)
                       .arg(KelvoService::killGraceMs)
                       .arg(runPid);
            signalRunProcesses(SIGKILL, killSender);
        });
    connect(&leftoverTimer, &QTimer::timeout, this, &KelvoSocket::checkLeftovers);
    connect(&idleTimer, &QTimer::timeout, this, &KelvoSocket::idleTimeout);
    ServiceRegistry::instance().addSocket(this);
}

KelvoSocket::~KelvoSocket() {
    // The base class may still report a state change while it goes; this object is no
    // longer there to hear it.
    disconnect(this, &QAbstractSocket::stateChanged, this, nullptr);
    ServiceRegistry::instance().removeSocket(this);
    if (reportedBusy) {
        ServiceRegistry::instance().setBusy(false);
    }
    if (waitingForSlot) {
        RunSlots::instance().withdraw(this);
    }
    delete process;
    // Nothing of a run outlives its connection.
    if (runActive && runPid > 0) {
        RunProcesses(static_cast<pid_t>(runPid)).signalAll(SIGKILL);
    }
    releaseSlot();
    delete uploadFile;
    delete download;
}

void KelvoSocket::read() {
    // A request that comes while a download still goes out is taken once it is over, so
    // that its reply cannot land inside the file's bytes.
    if (download != nullptr) {
        return;
    }
    if (uploadBytesExpected > 0) {
        takeUploadData();
    } else {
        handleRequest(readAll());
    }
}

void KelvoSocket::takeUploadData() {
    // All that is there is data, taken in pieces through one buffer rather than as one
    // more copy of it all: first what the socket's buffer holds, then, while data is still
    // due, straight from the system into the piece, which saves copying every byte through
    // the socket's buffer. A read past the count is a chunk like any other, written whole;
    // after the count the socket's buffer takes the next request in as usual. After a slice
    // the event loop gets its turn.
    qint64 taken = 0;
    for (qint64 n = 0; (n = QIODevice::read(uploadPiece.data(), uploadPiece.size())) > 0;) {
        if (uploadFile != nullptr) {
            writeUpload(uploadPiece.constData(), n);
        }
        taken += n;
    }
    QElapsedTimer slice;
    slice.start();
    while (taken < uploadBytesExpected && state() == QAbstractSocket::ConnectedState &&
           slice.elapsed() < UploadSliceMs) {
        const ssize_t n = ::recv(static_cast<int>(socketDescriptor()), uploadPiece.data(),
                                 static_cast<size_t>(uploadPiece.size()), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // nothing more for now, or the end or an error, which the socket finds
        }
        if (uploadFile != nullptr) {
            writeUpload(uploadPiece.constData(), n);
        }
        taken += n;
    }
    uploadReceived += taken;
    if (taken > 0) {
        restartIdleClock();
    }
    const qint64 left = uploadBytesExpected - taken;
    uploadBytesExpected = left > 0 ? left : 0;
    if (left <= 0) {
        uploadPiece = QByteArray();
        sendAck();
    }
}

void KelvoSocket::handleRequest(const QByteArray& chunk) {
    if (chunk.isEmpty() || static_cast<quint8>(chunk.at(0)) > KelvoServerProtocols::LastRequest) {
        return;
    }
    const QByteArray payload = chunk.mid(1);
    qCDebug(logConnection).noquote()
        << QStringLiteral("%1: request 0x%2, %3 bytes of payload")
               .arg(peerText)
               .arg(static_cast<quint8>(chunk.at(0)), 2, 16, QLatin1Char('0'))
               .arg(payload.size());
    // Only a request the server handles shows the client is there; bytes it ignores do not.
    bool handled = true;
    switch (static_cast<quint8>(chunk.at(0))) {
        case KelvoServerProtocols::MakeWorkDir:
            makeWorkDir();
            break;
        case KelvoServerProtocols::OpenFile:
            openFile(payload);
            break;
        case KelvoServerProtocols::FileSize:
            setFileSize(payload);
            break;
        case KelvoServerProtocols::CloseFile:
            closeFile();
            sendAck();
            break;
        case KelvoServerProtocols::RunKelvo:
            runKelvo(payload);
            break;
        case KelvoServerProtocols::Interrupt:
            interrupt(payload);
            sendAck();
            break;
        case KelvoServerProtocols::GetFile:
            getFile(payload);
            break;
        case KelvoServerProtocols::Close:
            closeSocket(QStringLiteral("Close"));
            break;
        case KelvoServerProtocols::CleanUp:
            cleanUp();
            closeSocket(QStringLiteral("CleanUp"));
            break;
        case KelvoServerProtocols::Ping:
            ping();
            break;
        default:
            handled = false;
            break;
    }
    if (handled) {
        restartIdleClock();
    }
}

void KelvoSocket::sendAck() {
    send(KelvoServerProtocols::Ack, 2);
}

void KelvoSocket::makeWorkDir() {
    // The one it replaces is removed once no run uses it any more.
    if (auto made = WorkingDirectory::make(QDir::tempPath(), QStringLiteral("provsrv"), 10)) {
        workDir = std::move(made);
        qCInfo(logConnection).noquote()
            << "working directory made for" << peerText << "-" << workDir->path();
    } else {
        qCWarning(logConnection).noquote()
            << "no working directory could be made for" << peerText << "in" << QDir::tempPath();
    }
    const char made = static_cast<char>(KelvoServerProtocols::WorkDirMade);
    send(&made, 1);
}

QString KelvoSocket::relativeName(const QString& name, QString& why) const {
    if (!workDir) {
        why = QStringLiteral("no working directory");
        return {};
    }
    const QString root = QDir::cleanPath(workDir->path());
    const QString path = QDir::cleanPath(QDir(workDir->path()).absoluteFilePath(name));
    if (QDir::isAbsolutePath(name) || !path.startsWith(root + QLatin1Char('/'))) {
        why = QStringLiteral("outside the working directory");
        return {};
    }
    return path.mid(root.size() + 1);
}

void KelvoSocket::openFile(const QByteArray& payload) {
    // A second OpenFile must not leave the first file open and unreachable.
    closeFile();
    // Upload names are read as UTF-8 and download names as Latin-1. It looks like a slip,
    // but clients rely on it: they fetch a non-ASCII name by its Latin-1 bytes. Keep both.
    uploadName = QString::fromUtf8(upToNul(payload));
    uploadOpen = true;
    uploadReceived = 0;
    uploadWritten = 0;
    uploadRefusal.clear();
    uploadClock.start();
    const QString relative = relativeName(uploadName, uploadRefusal);
    if (!relative.isEmpty()) {
        // Beneath the working directory only: a link a run left there is not followed out.
        // Opened without waiting (a FIFO a run left would block the thread) and truncated
        // only once it is known to be a regular file.
        int fd = workDir->open(relative, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY);
        int error = errno;
        if (fd >= 0 && !isRegularFile(fd)) {
            ::close(fd);
            fd = -1;
            error = ENOTSUP;
        }
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
        auto* file = new QFile;
        if (fd >= 0 &&
            file->open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
            uploadFile = file;
            uploadDir = workDir;
            uploadName = relative;
            // What the directory holds besides this upload, uploads and what runs wrote.
            uploadBase = policy.workdirQuota > 0 ? uploadDir->allocatedBytes() : 0;
        } else {
            uploadRefusal = fd < 0 ? openFailure(error) : file->errorString();
            if (fd >= 0) {
                ::close(fd);
            }
            delete file;
        }
    }
    uploadBytesExpected = 0;
    sendAck();
}

void KelvoSocket::setFileSize(const QByteArray& payload) {
    // 64 bits, so that a file of more than 2 GiB is taken as data and not as requests; a
    // negative size or one that is no number expects no data.
    bool number = false;
    const qint64 size = payload.toLongLong(&number, 10);
    uploadBytesExpected = number && size > 0 ? size : 0;
    if (uploadBytesExpected > 0) {
        uploadPiece.resize(qMin(uploadBytesExpected, UploadPiece));
        // An upload announced beyond the quota is refused before its data comes.
        if (uploadFile != nullptr && policy.workdirQuota > 0 &&
            uploadBase + uploadWritten + uploadBytesExpected > policy.workdirQuota) {
            discardUpload(QStringLiteral("working directory quota of %1 bytes reached")
                              .arg(policy.workdirQuota));
        }
    }
    sendAck();
}

void KelvoSocket::writeUpload(const char* data, qint64 size) {
    if (policy.workdirQuota > 0 && uploadBase + uploadWritten + size > policy.workdirQuota) {
        discardUpload(
            QStringLiteral("working directory quota of %1 bytes reached").arg(policy.workdirQuota));
        return;
    }
    // Through the descriptor: each piece goes out in one write, QFile's buffer adds nothing.
    const int fd = uploadFile->handle();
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
    uploadWritten += size;
}

void KelvoSocket::discardUpload(const QString& why) {
    delete uploadFile;
    uploadFile = nullptr;
    uploadDir->remove(uploadName);
    uploadDir.reset();
    uploadRefusal = why;
    qCInfo(logConnection).noquote() << QStringLiteral("limit reached for %1: %2; upload %3 removed")
                                           .arg(peerText, why, uploadName);
}

void KelvoSocket::closeFile() {
    if (uploadFile != nullptr) {
        uploadFile->close();
        delete uploadFile;
        uploadFile = nullptr;
    }
    uploadDir.reset();
    if (!uploadOpen) {
        return;
    }
    uploadOpen = false;
    const double seconds = uploadClock.elapsed() / 1000.0;
    if (uploadRefusal.isEmpty()) {
        qCInfo(logConnection).noquote() << QStringLiteral("upload from %1: %2, %3 bytes in %4 s")
                                               .arg(peerText, uploadName)
                                               .arg(uploadReceived)
                                               .arg(seconds, 0, 'f', 3);
    } else {
        qCInfo(logConnection).noquote()
            << QStringLiteral("upload from %1: %2 refused (%3), %4 bytes discarded")
                   .arg(peerText, uploadName, uploadRefusal)
                   .arg(uploadReceived);
    }
}

void KelvoSocket::getFile(const QByteArray& payload) {
    // Latin-1, unlike OpenFile's UTF-8: see openFile.
    const QString name = QString::fromLatin1(upToNul(payload));
    QString why;
    const QString relative = relativeName(name, why);
    // Without waiting, and regular files only: opening a FIFO a run left would block the
    // connection's thread for ever.
    int fd = relative.isEmpty() ? -1 : workDir->open(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    int error = errno;
    if (fd >= 0 && !isRegularFile(fd)) {
        ::close(fd);
        fd = -1;
        error = ENOTSUP;
    }
    if (fd < 0) {
        if (!relative.isEmpty()) {
            why = openFailure(error);
        }
        qCInfo(logConnection).noquote()
            << QStringLiteral("download for %1: %2 refused (%3)").arg(peerText, name, why);
        sendAck();
        return;
    }
    auto* file = new QFile;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        sendAck();
        return;
    }
    // The file goes out as text-mode reading gives it here, that is without any carriage
    // return; removing them piece by piece is much cheaper on large files than the
    // per-read filtering of QIODevice::Text. The length goes first, so they are counted
    // first.
    const qint64 length = textLength(*file);
    if (length < 0) {
        delete file;
        sendAck();
        return;
    }
    sendHead(static_cast<char>(KelvoServerProtocols::FileContent), length);
    download = file;
    downloadName = relative;
    downloadLength = length;
    downloadClock.start();
    downloadLeft = length;
    downloadAsIs = length == file->size();
    // Requests are left unread meanwhile: only a little of them is taken in.
    setReadBufferSize(DownloadPiece);
    sendDownload();
}

qint64 KelvoSocket::textLength(QFile& file) {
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

void KelvoSocket::sendDownload() {
    // One piece at a time, each once the last has left the process: the socket's buffer in
    // the system holds the rest of the way.
    QElapsedTimer slice;
    slice.start();
    while (download != nullptr && bytesToWrite() == 0 && downloadLeft > 0) {
        if (downloadAsIs && state() == QAbstractSocket::ConnectedState) {
            // Nothing to remove: the system copies the file to the socket by itself.
            off_t at = download->pos();
            const ssize_t n =
                ::sendfile(static_cast<int>(socketDescriptor()), download->handle(), &at,
                           static_cast<size_t>(qMin(downloadLeft, DownloadPiece)));
            if (n > 0) {
                download->seek(at);
                downloadLeft -= n;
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
                pollfd writable{static_cast<int>(socketDescriptor()), POLLOUT, 0};
                if (::poll(&writable, 1, DownloadWaitMs) == 1 &&
                    (writable.revents & POLLOUT) != 0) {
                    continue;
                }
            }
            // A client that does not: a small piece waits in the socket's buffer, and its
            // leaving says when the system takes more. Or the file ended early.
        }
        const qint64 pieceSize = downloadAsIs ? WakePiece : DownloadPiece;
        QByteArray piece = download->read(qMin(downloadLeft, pieceSize));
        if (const auto first = piece.indexOf('\r'); first >= 0) {
            piece.truncate(std::remove(piece.begin() + first, piece.end(), '\r') - piece.begin());
        }
        if (piece.isEmpty() && download->atEnd()) {
            // The file got shorter since it was measured: the announced length still
            // holds, so that the messages that follow stay readable.
            piece = QByteArray(qMin(downloadLeft, DownloadPiece), '\n');
        }
        piece.truncate(qMin<qint64>(piece.size(), downloadLeft));
        downloadLeft -= piece.size();
        send(piece.constData(), piece.size());
    }
    if (download != nullptr && downloadLeft == 0) {
        endDownload();
    }
}

void KelvoSocket::endDownload() {
    qCInfo(logConnection).noquote() << QStringLiteral("download for %1: %2, %3 bytes in %4 s")
                                           .arg(peerText, downloadName)
                                           .arg(downloadLength)
                                           .arg(downloadClock.elapsed() / 1000.0, 0, 'f', 3);
    delete download;
    download = nullptr;
    downloadLeft = 0;
    setReadBufferSize(RequestBound);
    const QByteArray held = heldBack;
    heldBack.clear();
    send(held.constData(), held.size());
    drained();
    // Requests that came during the download.
    if (bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &KelvoSocket::read, Qt::QueuedConnection);
    }
}

void KelvoSocket::drained() {
    // A download going out is a transfer; the client takes it.
    if (download != nullptr) {
        restartIdleClock();
    }
    if (bytesToWrite() > 0) {
        return;
    }
    if (download != nullptr) {
        sendDownload();
    } else if (process != nullptr) {
        process->setOutputPaused(false);
    }
}

void KelvoSocket::cleanUp() {
    // The directory goes with everything in it once the last run started in it is over.
    workDir.reset();
}

void KelvoSocket::ping() {
    const char pong = static_cast<char>(KelvoServerProtocols::Pong);
    send(&pong, 1);
    waitForBytesWritten(30000);
}

void KelvoSocket::closeSocket(const QString& reason) {
    if (closeReason.isEmpty()) {
        closeReason = reason;
    }
    close();
    if (state() == QAbstractSocket::UnconnectedState) {
        peerGone();
    }
}

void KelvoSocket::peerGone() {
    if (gone) {
        return;
    }
    gone = true;
    if (closeReason.isEmpty()) {
        closeReason = QStringLiteral("peer gone");
    }
    idleTimer.stop();
    closeFile();
    // Runs not yet started have nobody left to report to, and nobody can reach the
    // working directory any more.
    pendingScripts.clear();
    if (waitingForSlot) {
        waitingForSlot = false;
        RunSlots::instance().withdraw(this);
    }
    workDir.reset();
    reportBusy();
    delete download;
    download = nullptr;
    heldBack.clear();
    // Nobody can send the running tool anything more: a tool that still waits for input
    // (interrupts, or a script that reads more than it was given) would otherwise never
    // end, and hold this connection's thread and process for ever.
    if (runActive && process != nullptr) {
        process->closeInput();
        // Its output is dropped from now on; a paused tool would wait for ever.
        process->setOutputPaused(false);
    }
    emitWorkDoneIfIdle();
}

void KelvoSocket::emitWorkDoneIfIdle() {
    if (gone && !runActive && !waitingForSlot) {
        emit workDone();
    }
}

void KelvoSocket::restartIdleClock() {
    if (policy.idleTimeoutSeconds <= 0 || gone) {
        return;
    }
    if (busy()) {
        idleTimer.stop();
    } else {
        idleTimer.start(policy.idleTimeoutSeconds * 1000);
    }
}

void KelvoSocket::idleTimeout() {
    if (gone || busy()) {
        return;
    }
    qCInfo(logConnection).noquote() << QStringLiteral("connection from %1 idle for %2 s: closed")
                                           .arg(peerText)
                                           .arg(policy.idleTimeoutSeconds);
    closeSocket(QStringLiteral("idle timeout"));
}

QByteArray KelvoSocket::head(char kind, qint64 length) {
    const QByteArray digits = QByteArray::number(length);
    QByteArray bytes;
    bytes.reserve(2 + digits.size());
    bytes.append(kind);
    bytes.append(static_cast<char>(digits.size()));
    bytes.append(digits);
    return bytes;
}

void KelvoSocket::sendHead(char kind, qint64 length) {
    const QByteArray bytes = head(kind, length);
    send(bytes.constData(), bytes.size());
}

void KelvoSocket::send(const char* data, qint64 size, const char* more, qint64 moreSize) {
    // Straight into the system's socket buffer while nothing waits in our own: that saves
    // a copy per byte and a trip through the event loop. What the system does not take
    // waits in the socket's buffer, in order.
    if (bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState) {
        iovec parts[2] = {{const_cast<char*>(data), static_cast<size_t>(size)},
                          {const_cast<char*>(more), static_cast<size_t>(moreSize)}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = moreSize > 0 ? 2 : 1;
        ssize_t sent = 0;
        do {
            sent = ::sendmsg(static_cast<int>(socketDescriptor()), &message,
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
        QTcpSocket::write(data, size);
    }
    if (moreSize > 0) {
        QTcpSocket::write(more, moreSize);
    }
}

void KelvoSocket::message(QByteArray output) {
    if (state() != QAbstractSocket::ConnectedState) {
        return;
    }
    runBytesOut += output.size();
    const QByteArray bytes = head(static_cast<char>(KelvoServerProtocols::Output), output.size());
    if (download != nullptr) {
        heldBack.append(bytes);
        heldBack.append(output);
    } else {
        send(bytes.constData(), bytes.size(), output.constData(), output.size());
    }
    // Back-pressure: while the client has not taken the last piece, the tool waits on its
    // pipe instead of the server holding its output.
    if (process != nullptr && (bytesToWrite() > 0 || download != nullptr)) {
        process->setOutputPaused(true);
    }
}

qint64 KelvoSocket::spliceOutput(int pipe, qint64 count) {
    // Only straight onto the wire: nothing of ours may be waiting before it.
    if (state() != QAbstractSocket::ConnectedState || bytesToWrite() > 0 || download != nullptr ||
        process == nullptr) {
        return -1;
    }
    runBytesOut += count;
    const QByteArray bytes = head(static_cast<char>(KelvoServerProtocols::Output), count);
    send(bytes.constData(), bytes.size());
    qint64 left = count;
    const int socket = static_cast<int>(socketDescriptor());
    while (left > 0 && bytesToWrite() == 0) {
        const ssize_t n = ::splice(pipe, nullptr, socket, nullptr, static_cast<size_t>(left),
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the socket is full (or gone, which its own write then finds)
        }
    }
    if (left > 0) {
        // The rest of the message waits in the socket's buffer; the pipe holds it, so the
        // reads return it whole.
        QByteArray rest(left, Qt::Uninitialized);
        qint64 got = 0;
        while (got < left) {
            const ssize_t n = ::read(pipe, rest.data() + got, static_cast<size_t>(left - got));
            if (n > 0) {
                got += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Cannot happen with the bytes counted in the pipe; keep the framing whole.
                std::fill(rest.begin() + got, rest.end(), '\n');
                break;
            }
        }
        send(rest.constData(), rest.size());
    }
    // Back-pressure, as for output handed on through memory.
    if (bytesToWrite() > 0) {
        process->setOutputPaused(true);
    }
    return count;
}

void KelvoSocket::runKelvo(const QByteArray& script) {
    // One run at a time: a script that comes during a run waits its turn, up to a bound, so
    // that a client cannot pile scripts up in the server's memory.
    if (policy.maxPendingRuns > 0 && busy() && pendingScripts.size() >= policy.maxPendingRuns) {
        qCWarning(logRun).noquote()
            << QStringLiteral("limit reached for %1: %2 runs waiting; connection closed")
                   .arg(peerText)
                   .arg(policy.maxPendingRuns);
        pendingScripts.clear();
        closeSocket(QStringLiteral("too many runs waiting"));
        return;
    }
    pendingScripts.append(script);
    reportBusy();
    restartIdleClock();
    startNextRun();
}

void KelvoSocket::startNextRun() {
    if (runActive || waitingForSlot) {
        return;
    }
    if (pendingScripts.isEmpty()) {
        emitWorkDoneIfIdle();
        restartIdleClock();
        return;
    }
    RunSlots& runSlots = RunSlots::instance();
    const bool free = runSlots.take(this, [this] {
        QMetaObject::invokeMethod(this, &KelvoSocket::slotGranted, Qt::QueuedConnection);
    });
    if (!free) {
        waitingForSlot = true;
        qCInfo(logRun).noquote()
            << QStringLiteral("run for %1 waits for its turn: %2 runs at once at most, %3 waiting")
                   .arg(peerText)
                   .arg(runSlots.limit())
                   .arg(runSlots.waiting());
        return;
    }
    holdsSlot = true;
    startRun(pendingScripts.takeFirst());
}

void KelvoSocket::slotGranted() {
    if (!waitingForSlot || !RunSlots::instance().confirm(this)) {
        return;
    }
    waitingForSlot = false;
    holdsSlot = true;
    if (pendingScripts.isEmpty()) {
        releaseSlot();
        emitWorkDoneIfIdle();
        reportBusy();
        return;
    }
    startRun(pendingScripts.takeFirst());
}

void KelvoSocket::releaseSlot() {
    if (holdsSlot) {
        holdsSlot = false;
        RunSlots::instance().release();
    }
}

void KelvoSocket::startRun(const QByteArray& script) {
    if (process != nullptr) {
        process->deleteLater();
    }
    auto* run = new ServerKelvoProcess(kelvoProgram, resourcePath);
    process = run;
    runDir = workDir;
    if (runDir) {
        run->setWorkingDirectory(runDir->path());
    }
    run->setLimits(policy.runMemoryLimit, policy.runFileLimit);
    if (policy.isolate) {
        run->setIsolated(policy.sandboxProgram, QDir::tempPath(), policy.toolEnvironment,
                         policy.runTmpSize, policy.toolNetwork);
    }
    connect(run, &KelvoProcess::finished, this, &KelvoSocket::finished);
    connect(run, &ServerKelvoProcess::message, this, &KelvoSocket::message);
    run->setDirectOutput([this](int pipe, qint64 count) { return spliceOutput(pipe, count); });
    runActive = true;
    reportBusy();
    restartIdleClock();
    if (ServiceRegistry::instance().runsStopped()) {
        qCInfo(logRun).noquote() << peerText << "run not started: the server is ending";
    } else if (run->start()) {
        runClock.start();
        runBytesOut = 0;
        runPid = run->toolPid();
        qCInfo(logRun).noquote() << "run started for" << peerText << "pid" << runPid;
        if (policy.runTimeLimitSeconds > 0) {
            runLimitTimer.start(policy.runTimeLimitSeconds * 1000);
        }
        // The run may already have ended inside these writes; `run` stays valid until the
        // event loop deletes it.
        QString text = QString::fromLatin1(upToNul(script));
        // The quit command must be a line of its own, also after a last line without a line
        // end or one ending in a lone carriage return.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
            text.append(QLatin1Char('\n'));
        }
        run->sendAnswer(text);
        run->quit();
        return;
    } else if (policy.isolate && policy.sandboxProgram.isEmpty()) {
        qCWarning(logRun).noquote()
            << "tool cannot start for" << peerText << "- bubblewrap (bwrap) is not on PATH";
    } else {
        qCWarning(logRun).noquote()
            << "tool cannot start for" << peerText << kelvoProgram << run->errorText();
    }
    // A tool that did not start never reports an end of its own.
    disconnect(run, nullptr, this, nullptr);
    afterRun();
}

void KelvoSocket::runTimeLimitReached() {
    if (!runActive || process == nullptr) {
        return;
    }
    qCInfo(logRun).noquote()
        << QStringLiteral("limit reached for %1: run time limit of %2 s; SIGTERM to pid %3")
               .arg(peerText)
               .arg(policy.runTimeLimitSeconds)
               .arg(runPid);
    killSender = QStringLiteral("run time limit");
    process->signalRun(SIGTERM, killSender);
    runKillTimer.start(KelvoService::killGraceMs);
}

void KelvoSocket::finished() {
    ServerKelvoProcess* run = process;
    if (run == nullptr || !runActive) {
        return;
    }
    run->exit();
    runLimitTimer.stop();
    if (policy.runFileLimit > 0 && run->endSignal() == SIGXFSZ) {
        qCInfo(logRun).noquote() << QStringLiteral(
                                        "limit reached for %1: run file limit of %2 bytes")
                                        .arg(peerText)
                                        .arg(policy.runFileLimit);
    }
    qCInfo(logRun).noquote() << QStringLiteral("run ended for %1: pid %2, %3, %4 s, %5 bytes out")
                                    .arg(peerText)
                                    .arg(runPid)
                                    .arg(run->endText())
                                    .arg(runClock.elapsed() / 1000.0, 0, 'f', 3)
                                    .arg(runBytesOut);
    // The object is still delivering this notification: release it from the event loop.
    run->deleteLater();
    process = nullptr;
    sendFinished();
    checkLeftovers();
}

void KelvoSocket::checkLeftovers() {
    // The run is over once nothing it started is left: what outlived its first process gets
    // SIGTERM, and SIGKILL after the grace (the grace of a time limit or a drain goes on).
    const int left =
        runPid > 0 ? static_cast<int>(RunProcesses(static_cast<pid_t>(runPid)).alive().size()) : 0;
    if (left == 0) {
        leftoverTimer.stop();
        runKillTimer.stop();
        leftoverDeadline.invalidate();
        endRun();
        return;
    }
    if (!leftoverTimer.isActive()) {
        qCInfo(logRun).noquote() << QStringLiteral(
                                        "run for %1 left %2 process(es) at its end: SIGTERM")
                                        .arg(peerText)
                                        .arg(left);
        if (!runKillTimer.isActive()) {
            killSender = QStringLiteral("end of its run");
            RunProcesses(static_cast<pid_t>(runPid)).signalAll(SIGTERM);
            runKillTimer.start(KelvoService::killGraceMs);
        }
        leftoverDeadline.start();
        leftoverTimer.start();
    } else if (!runKillTimer.isActive() &&
               leftoverDeadline.elapsed() > 3 * KelvoService::killGraceMs) {
        // Beyond SIGKILL's reach (a process stuck in the kernel): the run is given up.
        qCWarning(logRun).noquote()
            << QStringLiteral("run for %1: %2 process(es) still there after SIGKILL")
                   .arg(peerText)
                   .arg(left);
        leftoverTimer.stop();
        leftoverDeadline.invalidate();
        endRun();
    }
}

void KelvoSocket::signalRunProcesses(int signalNumber, const QString& why) {
    if (process != nullptr) {
        process->signalRun(signalNumber, why);
    } else if (runPid > 0) {
        RunProcesses(static_cast<pid_t>(runPid)).signalAll(signalNumber);
    }
}

void KelvoSocket::interrupt(const QByteArray& text) {
    if (process == nullptr) {
        return;
    }
    process->interrupt(new CommandInterrupt(QString::fromLatin1(upToNul(text + '\n'))));
}

void KelvoSocket::afterRun() {
    sendFinished();
    endRun();
}

void KelvoSocket::sendFinished() {
    if (state() == QAbstractSocket::ConnectedState) {
        const char done = static_cast<char>(KelvoServerProtocols::Finished);
        if (download != nullptr) {
            heldBack.append(done);
        } else {
            send(&done, 1);
        }
    }
}

void KelvoSocket::endRun() {
    runActive = false;
    runPid = 0;
    if (runDir && policy.workdirQuota > 0) {
        const qint64 held = runDir->allocatedBytes();
        if (held > policy.workdirQuota) {
            qCInfo(logConnection).noquote()
                << QStringLiteral(
                       "limit reached for %1: the run left %2 bytes in its working "
                       "directory, above the quota of %3 bytes")
                       .arg(peerText)
                       .arg(held)
                       .arg(policy.workdirQuota);
        }
    }
    runDir.reset();
    releaseSlot();
    if (!pendingScripts.isEmpty()) {
        // Started from the event loop, not from inside the ended process's notification.
        QMetaObject::invokeMethod(this, &KelvoSocket::startNextRun, Qt::QueuedConnection);
    } else {
        emitWorkDoneIfIdle();
    }
    reportBusy();
    restartIdleClock();
}

bool KelvoSocket::busy() const {
    return runActive || waitingForSlot || !pendingScripts.isEmpty();
}

void KelvoSocket::reportBusy() {
    const bool nowBusy = busy();
    if (nowBusy != reportedBusy) {
        reportedBusy = nowBusy;
        ServiceRegistry::instance().setBusy(nowBusy);
    }
}

void KelvoSocket::setPolicy(const ConnectionPolicy& connectionPolicy) {
    policy = connectionPolicy;
    restartIdleClock();
}

void KelvoSocket::setPeerText(const QString& text) {
    peerText = text;
}

void KelvoSocket::signalRun(int signalNumber, const QString& why) {
    pendingScripts.clear();
    if (waitingForSlot) {
        waitingForSlot = false;
        RunSlots::instance().withdraw(this);
        emitWorkDoneIfIdle();
    }
    if (runActive) {
        if (signalNumber == SIGTERM && !runKillTimer.isActive()) {
            killSender = why;
        }
        signalRunProcesses(signalNumber, why);
    }
    reportBusy();
}

}  // namespace kelvoserver
