#include "KelvoSocket.h"

#include "KelvoLog.h"
#include "ServiceRegistry.h"
#include "WorkingDirectory.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QDir>
#include <QMetaObject>

namespace kelvoserver {

namespace {

// The most taken in at once: larger than any request a client sends in one piece, so that
// each request is still read whole; upload data then comes in pieces.
constexpr qint64 RequestBound = 4 << 20;
// During a download requests are left unread: only a little of them is taken in.
constexpr qint64 DownloadRequestBound = 1 << 20;

}  // namespace

KelvoSocket::KelvoSocket(const QString& kelvoProgram, const QString& resourcePath, QObject* parent)
    : QTcpSocket(parent),
      output(*this),
      upload(peerText, limits),
      download(*this, output, peerText),
      runs(*this, output, limits, workDir, peerText, kelvoProgram, resourcePath) {
    // Without a bound the socket takes in all the system has received (up to tens of MiB
    // each time on loopback); the rest waits in the system, and the client with it.
    setReadBufferSize(RequestBound);
    connect(this, &QIODevice::bytesWritten, this, &KelvoSocket::drained);
    connect(this, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState) {
            peerGone();
        }
    });
    connect(&runs, &RunQueue::changed, this, &KelvoSocket::runsChanged);
    connect(&limits, &ConnectionLimits::idle, this, &KelvoSocket::idleTimeout);
    ServiceRegistry::instance().addSocket(this);
}

KelvoSocket::~KelvoSocket() {
    // The base class may still report a state change while it goes; this object is no
    // longer there to hear it.
    disconnect(this, nullptr, this, nullptr);
    disconnect(&runs, nullptr, this, nullptr);
    ServiceRegistry::instance().removeSocket(this);
    if (reportedBusy) {
        ServiceRegistry::instance().setBusy(false);
    }
}

void KelvoSocket::read() {
    // A request that comes while a download still goes out is taken once it is over, so
    // that its reply cannot land inside the file's bytes.
    if (download.active()) {
        return;
    }
    if (upload.expectsData()) {
        if (upload.take(*this) > 0) {
            activity();
        }
        if (!upload.expectsData()) {
            sendAck();
        }
    } else {
        handleRequest(readAll());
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
            upload.open(workDir, payload);
            sendAck();
            break;
        case KelvoServerProtocols::FileSize:
            upload.setSize(payload);
            sendAck();
            break;
        case KelvoServerProtocols::CloseFile:
            upload.close();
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
        activity();
    }
}

void KelvoSocket::sendAck() {
    output.sendAck();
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
    output.sendByte(static_cast<char>(KelvoServerProtocols::WorkDirMade));
}

void KelvoSocket::getFile(const QByteArray& payload) {
    if (!download.start(workDir, payload)) {
        sendAck();
        return;
    }
    output.holdRunMessages(true);
    // Requests are left unread meanwhile: only a little of them is taken in.
    setReadBufferSize(DownloadRequestBound);
    if (download.sendMore()) {
        endDownload();
    }
}

void KelvoSocket::endDownload() {
    setReadBufferSize(RequestBound);
    output.holdRunMessages(false);
    drained();
    // Requests that came during the download.
    if (bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &KelvoSocket::read, Qt::QueuedConnection);
    }
}

void KelvoSocket::drained() {
    // A download going out is a transfer; the client takes it.
    if (download.active()) {
        activity();
    }
    if (bytesToWrite() > 0) {
        return;
    }
    if (download.active()) {
        if (download.sendMore()) {
            endDownload();
        }
    } else {
        runs.outputTaken();
    }
}

void KelvoSocket::cleanUp() {
    // The directory goes with everything in it once the last run started in it is over.
    workDir.reset();
}

void KelvoSocket::ping() {
    output.sendByte(static_cast<char>(KelvoServerProtocols::Pong));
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
    limits.stopIdleClock();
    upload.close();
    // Nobody can reach the working directory any more.
    workDir.reset();
    download.drop();
    output.dropHeld();
    output.holdRunMessages(false);
    runs.clientGone();
    emitWorkDoneIfIdle();
}

void KelvoSocket::emitWorkDoneIfIdle() {
    if (gone && !runs.activeOrWaiting()) {
        emit workDone();
    }
}

void KelvoSocket::runsChanged() {
    const bool nowBusy = runs.busy();
    if (nowBusy != reportedBusy) {
        reportedBusy = nowBusy;
        ServiceRegistry::instance().setBusy(nowBusy);
    }
    activity();
    emitWorkDoneIfIdle();
}

void KelvoSocket::activity() {
    if (!gone) {
        limits.activity(runs.busy());
    }
}

void KelvoSocket::idleTimeout() {
    if (gone || runs.busy()) {
        return;
    }
    qCInfo(logConnection).noquote() << QStringLiteral("connection from %1 idle for %2 s: closed")
                                           .arg(peerText)
                                           .arg(limits.policy().idleTimeoutSeconds);
    closeSocket(QStringLiteral("idle timeout"));
}

void KelvoSocket::runKelvo(const QByteArray& script) {
    if (!runs.request(script)) {
        qCWarning(logRun).noquote()
            << QStringLiteral("limit reached for %1: %2 runs waiting; connection closed")
                   .arg(peerText)
                   .arg(limits.policy().maxPendingRuns);
        closeSocket(QStringLiteral("too many runs waiting"));
    }
}

void KelvoSocket::interrupt(const QByteArray& text) {
    runs.interrupt(text);
}

void KelvoSocket::setPolicy(const ConnectionPolicy& connectionPolicy) {
    limits.setPolicy(connectionPolicy);
    activity();
}

void KelvoSocket::setPeerText(const QString& text) {
    peerText = text;
}

void KelvoSocket::signalRun(int signalNumber, const QString& why) {
    runs.signalRun(signalNumber, why);
}

}  // namespace kelvoserver
