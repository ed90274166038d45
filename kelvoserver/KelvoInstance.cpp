#include "KelvoInstance.h"

#include "KelvoLog.h"
#include "KelvoSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kelvoserver {

namespace {

// The thread that deletes an instance learns of its end through Qt (finished, deferred
// deletion), whose libraries are not built with ThreadSanitizer: stated here in our code, so
// that the checker sees what the connection's thread did before as done before the deletion.
void threadHandsOver(void* instance) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(instance);
#else
    static_cast<void>(instance);
#endif
}

void deletionTakesOver(void* instance) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(instance);
#else
    static_cast<void>(instance);
#endif
}

}  // namespace

KelvoInstance::KelvoInstance(qintptr socketDescriptor, const QString& applicationDir,
                             QObject* parent)
    : QThread(parent),
      socketDescriptor(socketDescriptor),
      kelvoProgramPath(applicationDir + QDir::separator() + QStringLiteral("kelvo")) {
    QDir dir(applicationDir);
    dir.cdUp();
    dir.cdUp();
    resourceFilePath = dir.absoluteFilePath(QStringLiteral("Provena"));
}

KelvoInstance::~KelvoInstance() {
    deletionTakesOver(this);
}

void KelvoInstance::setToolPaths(const QString& program, const QString& resource) {
    if (!program.isEmpty()) {
        kelvoProgramPath = program;
    }
    if (!resource.isEmpty()) {
        resourceFilePath = resource;
    }
}

void KelvoInstance::setPolicy(const ConnectionPolicy& connectionPolicy) {
    policy = connectionPolicy;
}

QString KelvoInstance::kelvoProgram() const {
    return kelvoProgramPath;
}

QString KelvoInstance::resourcePath() const {
    return resourceFilePath;
}

void KelvoInstance::run() {
    serve();
    threadHandsOver(this);
}

void KelvoInstance::serve() {
    KelvoSocket socket(kelvoProgramPath, resourceFilePath);
    if (!socket.setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite)) {
        qCWarning(logConnection).noquote()
            << "connection could not be taken over:" << socket.errorString();
        return;
    }
    const QString peer = endpointText(socket.peerAddress(), socket.peerPort());
    socket.setPeerText(peer);
    socket.setPolicy(policy);
    qCInfo(logConnection).noquote() << "connection from" << peer;
    QElapsedTimer clock;
    clock.start();
    connect(&socket, &QTcpSocket::readyRead, &socket, &KelvoSocket::read);
    // The loop ends once the peer is gone and the last run is over, so that no thread,
    // socket or tool process outlives its connection.
    connect(&socket, &KelvoSocket::workDone, &socket, [this] { quit(); });
    exec();
    socket.disconnectFromHost();
    // When the server ends, what is still queued (the last output, Finished) reaches the
    // client before the socket goes; a client that does not read is not waited for long.
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        socket.waitForDisconnected(5000);
    }
    const QString reason =
        socket.endReason().isEmpty() ? QStringLiteral("the server ends") : socket.endReason();
    qCInfo(logConnection).noquote()
        << "connection from" << peer << "ended after"
        << QString::number(clock.elapsed() / 1000.0, 'f', 3) << "s:" << reason;
}

}  // namespace kelvoserver
