#include "KelvoServer.h"

#include "KelvoDispatcherProtocols.h"
#include "KelvoInstance.h"
#include "KelvoLog.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "address:port" of an accepted descriptor's peer, for the log.
QString peerOf(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&address), &length) !=
        0) {
        return QStringLiteral("an unknown peer");
    }
    quint16 port = 0;
    if (address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    } else if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return kelvoserver::endpointText(QHostAddress(reinterpret_cast<const sockaddr*>(&address)),
                                     port);
}

}  // namespace

namespace kelvoserver {

KelvoServer::KelvoServer(const QString& hostAddress, const QString& coreCount,
                         const QString& dispatcher, const QString& applicationDir, QObject* parent)
    : QTcpServer(parent),
      applicationDir(applicationDir),
      hostAddress(hostAddress),
      // Only the low 8 bits go into the registration byte.
      coreCount(static_cast<qint8>(coreCount.toInt(nullptr, 10) & 0xFF)) {
    connect(this, &QTcpServer::acceptError, this, &KelvoServer::acceptFailed);
    if (dispatcher.isEmpty()) {
        return;
    }
    dispatcherHost = dispatcher;
    dispatcherSocket = new QTcpSocket;
    connect(dispatcherSocket, &QTcpSocket::connected, this, &KelvoServer::sendConfig);
    dispatcherSocket->connectToHost(dispatcher, KelvoDispatcherProtocols::DispatcherPort,
                                    QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

KelvoServer::~KelvoServer() {
    delete dispatcherSocket;
}

QByteArray KelvoServer::registration() const {
    QByteArray message;
    message.append(static_cast<char>(KelvoDispatcherProtocols::Register));
    message.append(static_cast<char>(hostAddress.size() & 0xFF));
    message.append(hostAddress.toUtf8());
    message.append(static_cast<char>(coreCount));
    return message;
}

void KelvoServer::sendConfig() {
    qCInfo(logDispatcher).noquote()
        << QStringLiteral("registration sent to %1 port %2: host address \"%3\", %4 cores")
               .arg(dispatcherHost)
               .arg(KelvoDispatcherProtocols::DispatcherPort)
               .arg(hostAddress)
               .arg(static_cast<int>(coreCount));
    dispatcherSocket->write(registration());
    dispatcherSocket->waitForBytesWritten(30000);
    dispatcherSocket->waitForReadyRead(30000);
    char reply = 0;
    const qint64 got = dispatcherSocket->read(&reply, 1);
    if (static_cast<quint8>(reply) == KelvoDispatcherProtocols::Refused) {
        qCInfo(logDispatcher) << "registration refused (answer 0x02)";
        qFatal("Failed to register with KelvoDispatcher");
    }
    if (got == 1) {
        qCInfo(logDispatcher).noquote()
            << QStringLiteral("registration accepted (answer 0x%1)")
                   .arg(static_cast<quint8>(reply), 2, 16, QLatin1Char('0'));
    } else {
        qCInfo(logDispatcher) << "no answer to the registration: taken as accepted";
    }
    dispatcherSocket->close();
    // This slot runs inside the socket's own notification.
    dispatcherSocket->deleteLater();
    dispatcherSocket = nullptr;
}

void KelvoServer::setToolPaths(const QString& program, const QString& resource) {
    toolProgram = program;
    toolResource = resource;
}

void KelvoServer::setMaxConnections(int cap) {
    connectionCap = cap;
}

int KelvoServer::maxConnections() const {
    return connectionCap;
}

int KelvoServer::openConnections() const {
    return connections;
}

void KelvoServer::stopListening() {
    stopped = true;
    close();
}

void KelvoServer::acceptFailed(QAbstractSocket::SocketError) {
    // QTcpServer stops accepting after such an error (out of descriptors, most likely):
    // try again a little later instead of never again.
    qCWarning(logConnection).noquote()
        << "cannot accept a connection:" << errorString() << "- trying again in 1 s";
    QTimer::singleShot(1000, this, [this] {
        if (!stopped) {
            resumeAccepting();
        }
    });
}

void KelvoServer::incomingConnection(qintptr socketDescriptor) {
    if (connections >= connectionCap) {
        qCWarning(logConnection).noquote()
            << QStringLiteral("connection from %1 refused: %2 open connections, the cap")
                   .arg(peerOf(socketDescriptor))
                   .arg(connections);
        ::close(static_cast<int>(socketDescriptor));
        return;
    }
    auto* instance = new KelvoInstance(socketDescriptor, applicationDir, this);
    instance->setToolPaths(toolProgram, toolResource);
    ++connections;
    connect(instance, &QThread::finished, this, [this] { --connections; });
    connect(instance, &QThread::finished, instance, &QObject::deleteLater);
    instance->start(QThread::InheritPriority);
}

}  // namespace kelvoserver
