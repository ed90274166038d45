#include "KelvoSocket.h"

#include "CommandInterrupt.h"
#include "KelvoLog.h"
#include "KelvoServerProtocols.h"
#include "ServerKelvoProcess.h"
#include "ServiceRegistry.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

KelvoSocket::KelvoSocket(const QString& kelvoProgram, const QString& resourcePath, QObject* parent)
    : QTcpSocket(parent), kelvoProgram(kelvoProgram), resourcePath(resourcePath) {
    connect(this, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState) {
            connectionLost();
        }
    });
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
    delete process;
    delete uploadFile;
}

void KelvoSocket::read() {
    const QByteArray chunk = readAll();
    if (uploadBytesExpected > 0) {
        if (uploadFile != nullptr) {
            uploadFile->write(chunk);
        }
        const qint64 left = uploadBytesExpected - chunk.size();
        uploadBytesExpected = left > 0 ? left : 0;
        if (left <= 0) {
            sendAck();
        }
        return;
    }
    if (chunk.isEmpty() || static_cast<quint8>(chunk.at(0)) > KelvoServerProtocols::LastRequest) {
        return;
    }
    const QByteArray payload = chunk.mid(1);
    qCDebug(logConnection).noquote()
        << QStringLiteral("%1: request 0x%2, %3 bytes of payload")
               .arg(peerText)
               .arg(static_cast<quint8>(chunk.at(0)), 2, 16, QLatin1Char('0'))
               .arg(payload.size());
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
            closeConnection();
            break;
        case KelvoServerProtocols::CleanUp:
            cleanUp();
            closeConnection();
            break;
        case KelvoServerProtocols::Ping:
            ping();
            break;
        default:
            break;
    }
}

void KelvoSocket::sendAck() {
    QTcpSocket::write(KelvoServerProtocols::Ack, 2);
}

void KelvoSocket::makeWorkDir() {
    // The one it replaces is removed once no run uses it any more.
    if (auto made = WorkingDirectory::make(QDir::tempPath(), QStringLiteral("provsrv"), 10)) {
        workDir = std::move(made);
    }
    const char made = static_cast<char>(KelvoServerProtocols::WorkDirMade);
    QTcpSocket::write(&made, 1);
}

QString KelvoSocket::resolve(const QString& name) const {
    if (!workDir || QDir::isAbsolutePath(name)) {
        return {};
    }
    const QString root = QDir::cleanPath(workDir->path());
    const QString path = QDir::cleanPath(QDir(workDir->path()).absoluteFilePath(name));
    if (!path.startsWith(root + QLatin1Char('/'))) {
        return {};
    }
    return path;
}

void KelvoSocket::openFile(const QByteArray& payload) {
    // A second OpenFile must not leave the first file open and unreachable.
    closeFile();
    // Upload names are read as UTF-8 and download names as Latin-1. It looks like a slip,
    // but clients rely on it: they fetch a non-ASCII name by its Latin-1 bytes. Keep both.
    const QString path = resolve(QString::fromUtf8(upToNul(payload)));
    if (!path.isEmpty()) {
        auto* file = new QFile(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::Text)) {
            uploadFile = file;
        } else {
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
    sendAck();
}

void KelvoSocket::closeFile() {
    if (uploadFile != nullptr) {
        uploadFile->close();
        delete uploadFile;
        uploadFile = nullptr;
    }
}

void KelvoSocket::getFile(const QByteArray& payload) {
    // Latin-1, unlike OpenFile's UTF-8: see openFile.
    const QString path = resolve(QString::fromLatin1(upToNul(payload)));
    if (path.isEmpty()) {
        sendAck();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sendAck();
        return;
    }
    // The file goes out as text-mode reading gives it here, that is without any carriage
    // return; one pass that starts at the first carriage return is much cheaper on large
    // files than the per-read filtering of QIODevice::Text.
    QByteArray content = file.readAll();
    if (const auto first = content.indexOf('\r'); first >= 0) {
        content.truncate(std::remove(content.begin() + first, content.end(), '\r') -
                         content.begin());
    }
    sendSized(static_cast<char>(KelvoServerProtocols::FileContent), content);
}

void KelvoSocket::cleanUp() {
    if (!workDir) {
        return;
    }
    QDir dir(workDir->path());
    const QStringList names = dir.entryList();
    for (const QString& name : names) {
        dir.remove(name);
    }
    QDir(QDir::rootPath()).rmdir(workDir->path());
    // What that leaves (subdirectories, hidden files) goes with the directory's final
    // removal, once no run uses it.
    workDir.reset();
}

void KelvoSocket::ping() {
    const char pong = static_cast<char>(KelvoServerProtocols::Pong);
    QTcpSocket::write(&pong, 1);
    waitForBytesWritten(30000);
}

void KelvoSocket::closeConnection() {
    close();
    if (state() == QAbstractSocket::UnconnectedState) {
        connectionLost();
    }
}

void KelvoSocket::connectionLost() {
    if (gone) {
        return;
    }
    gone = true;
    // Runs not yet started have nobody left to report to, and nobody can reach the
    // working directory any more.
    pendingScripts.clear();
    workDir.reset();
    reportBusy();
    // Nobody can send the running tool anything more. A tool that still waits for input (a
    // script whose last line had no line end took the quit command into that line, or the
    // tool waits for interrupts) would otherwise never end, and hold this connection's
    // thread and process for ever.
    if (runActive && process != nullptr) {
        process->closeInput();
    }
    endIfIdle();
}

void KelvoSocket::endIfIdle() {
    if (gone && !runActive) {
        emit ended();
    }
}

void KelvoSocket::sendSized(char kind, const QByteArray& data) {
    const QByteArray digits = QByteArray::number(static_cast<qint64>(data.size()));
    QByteArray head;
    head.reserve(2 + digits.size());
    head.append(kind);
    head.append(static_cast<char>(digits.size()));
    head.append(digits);
    QTcpSocket::write(head);
    QTcpSocket::write(data);
}

void KelvoSocket::message(QByteArray output) {
    if (state() != QAbstractSocket::ConnectedState) {
        return;
    }
    runBytesOut += output.size();
    sendSized(static_cast<char>(KelvoServerProtocols::Output), output);
}

void KelvoSocket::runKelvo(const QByteArray& script) {
    // One run at a time: a script that comes during a run waits its turn.
    if (runActive || !pendingScripts.isEmpty()) {
        pendingScripts.append(script);
        reportBusy();
        return;
    }
    startRun(script);
}

void KelvoSocket::startPendingRun() {
    if (pendingScripts.isEmpty()) {
        endIfIdle();
        return;
    }
    startRun(pendingScripts.takeFirst());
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
    connect(run, &KelvoProcess::finished, this, &KelvoSocket::finished);
    connect(run, &ServerKelvoProcess::message, this, &KelvoSocket::message);
    runActive = true;
    reportBusy();
    if (ServiceRegistry::instance().runsStopped()) {
        qCInfo(logRun).noquote() << peerText << "run not started: the server is ending";
    } else if (run->start()) {
        runClock.start();
        runBytesOut = 0;
        runPid = run->toolPid();
        qCInfo(logRun).noquote() << "run started for" << peerText << "pid" << runPid;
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
    } else {
        qCWarning(logRun).noquote()
            << "tool cannot start for" << peerText << kelvoProgram << run->errorText();
    }
    // A tool that did not start never reports an end of its own.
    disconnect(run, nullptr, this, nullptr);
    runEnded();
}

void KelvoSocket::finished() {
    ServerKelvoProcess* run = process;
    if (run == nullptr || !runActive) {
        return;
    }
    run->exit();
    qCInfo(logRun).noquote() << QStringLiteral("run ended for %1: pid %2, %3, %4 s, %5 bytes out")
                                    .arg(peerText)
                                    .arg(runPid)
                                    .arg(run->endText())
                                    .arg(runClock.elapsed() / 1000.0, 0, 'f', 3)
                                    .arg(runBytesOut);
    // The object is still delivering this notification: release it from the event loop.
    run->deleteLater();
    process = nullptr;
    runEnded();
}

void KelvoSocket::interrupt(const QByteArray& text) {
    if (process == nullptr) {
        return;
    }
    process->interrupt(new CommandInterrupt(QString::fromLatin1(upToNul(text + '\n'))));
}

void KelvoSocket::runEnded() {
    runActive = false;
    runDir.reset();
    if (state() == QAbstractSocket::ConnectedState) {
        const char done = static_cast<char>(KelvoServerProtocols::Finished);
        QTcpSocket::write(&done, 1);
    }
    if (!pendingScripts.isEmpty()) {
        // Started from the event loop, not from inside the ended process's notification.
        QMetaObject::invokeMethod(this, &KelvoSocket::startPendingRun, Qt::QueuedConnection);
    } else {
        endIfIdle();
    }
    reportBusy();
}

void KelvoSocket::reportBusy() {
    const bool busy = runActive || !pendingScripts.isEmpty();
    if (busy != reportedBusy) {
        reportedBusy = busy;
        ServiceRegistry::instance().setBusy(busy);
    }
}

void KelvoSocket::setPeerText(const QString& text) {
    peerText = text;
}

void KelvoSocket::endRun(int signalNumber) {
    pendingScripts.clear();
    if (runActive && process != nullptr) {
        process->signalTool(signalNumber);
    }
    reportBusy();
}

}  // namespace kelvoserver
