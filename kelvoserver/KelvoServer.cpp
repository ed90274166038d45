/*
 * Registers with the dispatcher and, independently of that, turns accepted sockets into connection
 * threads. The constructor starts the connection attempt when a dispatcher is given; success leads
 * to sendConfig, an error or the timer to dispatcherUnreachable, and these paths meet in
 * endRegistration unless a refusal ends the process. Sockets pass through takeConnection, which
 * applies the allowed networks and the cap before it starts a KelvoInstance. Tool paths and policy
 * are handed over at that moment, so a later change reaches new connections only.
 */
#include "KelvoServer.h"

#include "DirectoryTree.h"
#include "KelvoInstance.h"
#include "KelvoListener.h"
#include "KelvoLog.h"
#include "ServiceRegistry.h"
#include "kelvowire/KelvoDispatcherProtocols.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

// How long the registration may take to reach the dispatcher before the server counts it
// as unreachable and tells the service manager it is ready (it goes on trying).
constexpr int dispatcherConnectMs = 30000;

// The peer of an accepted descriptor; false when the system cannot tell.
bool peerOf(qintptr descriptor, QHostAddress& peer, quint16& port) {
    // sockaddr_storage has room for either address family; the family field then tells which
    // structure to read the port from.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&address), &length) !=
        0) {
        return false;
    }
    if (address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    } else if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    } else {
        return false;
    }
    peer = QHostAddress(reinterpret_cast<const sockaddr*>(&address));
    return true;
}

// "address:port" of an accepted descriptor's peer, for the log.
QString peerText(qintptr descriptor) {
    QHostAddress peer;
    quint16 port = 0;
    return peerOf(descriptor, peer, port) ? kelvoserver::endpointText(peer, port)
                                          : QStringLiteral("an unknown peer");
}

}  // namespace

namespace kelvoserver {

// The core count is cut to one byte: "300" becomes 300 & 0xFF = 44, and text that is not a number
// becomes 0.
KelvoServer::KelvoServer(const QString& hostAddress, const QString& coreCount,
                         const QString& dispatcher, const QString& applicationDir, QObject* parent)
    : QTcpServer(parent),
      applicationDir(applicationDir),
      hostAddress(hostAddress),
      // Only the low 8 bits go into the registration byte.
      coreCount(static_cast<qint8>(coreCount.toInt(nullptr, 10) & 0xFF)) {
    connect(this, &QTcpServer::acceptError, this, [this] { acceptFailed(this); });
    if (dispatcher.isEmpty()) {
        return;
    }
    // The flag starts out true, so a server without a dispatcher counts as done from the
    // beginning; only a real attempt clears it.
    registrationDone = false;
    dispatcherHost = dispatcher;
    // Has no parent: either sendConfig hands it to deleteLater or the destructor deletes it.
    dispatcherSocket = new QTcpSocket;
    connect(dispatcherSocket, &QTcpSocket::connected, this, &KelvoServer::sendConfig);
    // Only a failure before the registration counts: the socket then stays as it is.
    connect(dispatcherSocket, &QAbstractSocket::errorOccurred, this, [this] {
        // Once sendConfig has set `registering`, an error raised by its blocking waits must not
        // report the dispatcher as unreachable; sendConfig judges the outcome itself.
        if (dispatcherSocket != nullptr && !registering &&
            dispatcherSocket->state() != QAbstractSocket::ConnectedState) {
            dispatcherUnreachable(dispatcherSocket->errorString());
        }
    });
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        dispatcherUnreachable(
            QStringLiteral("no connection within %1 s").arg(dispatcherConnectMs / 1000));
    });
    connectTimer.start(dispatcherConnectMs);
    dispatcherSocket->connectToHost(dispatcher, KelvoDispatcherProtocols::DispatcherPort,
                                    QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

KelvoServer::~KelvoServer() {
    // Null after a completed exchange, which makes this delete do nothing.
    delete dispatcherSocket;
}

// One type byte, one length byte, the host address, one byte of cores: "localhost" with 4 cores
// gives 1 + 1 + 9 + 1 = 12 bytes, the second being 9 and the last 4.
QByteArray KelvoServer::registration() const {
    QByteArray message;
    message.append(static_cast<char>(KelvoDispatcherProtocols::Register));
    message.append(static_cast<char>(hostAddress.size() & 0xFF));
    message.append(hostAddress.toUtf8());
    message.append(static_cast<char>(coreCount));
    return message;
}

// Blocks the server's event loop while it waits, up to 30 s for the write and 30 s for the answer;
// no connection is accepted on this thread meanwhile.
void KelvoServer::sendConfig() {
    qCInfo(logDispatcher).noquote()
        << QStringLiteral("registration sent to %1 port %2: host address \"%3\", %4 cores")
               .arg(dispatcherHost)
               .arg(KelvoDispatcherProtocols::DispatcherPort)
               .arg(hostAddress)
               .arg(static_cast<int>(coreCount));
    connectTimer.stop();
    registering = true;
    dispatcherSocket->write(registration());
    dispatcherSocket->waitForBytesWritten(30000);
    dispatcherSocket->waitForReadyRead(30000);
    // Stays 0 when nothing can be read, so silence or a lost connection is not mistaken for a
    // refusal.
    char reply = 0;
    const qint64 got = dispatcherSocket->read(&reply, 1);
    if (static_cast<quint8>(reply) == KelvoDispatcherProtocols::Refused) {
        qCInfo(logDispatcher) << "registration refused (answer 0x02): exit status 2";
        refused();
    }
    // Any byte other than the refusal counts as acceptance; its value only goes to the log.
    if (got == 1) {
        qCInfo(logDispatcher).noquote()
            << QStringLiteral("registration accepted (answer 0x%1)")
                   .arg(static_cast<quint8>(reply), 2, 16, QLatin1Char('0'));
    } else {
        qCInfo(logDispatcher) << "no answer to the registration: taken as accepted";
    }
    // Cut the signals before closing, so that nothing the close emits comes back to this object.
    dispatcherSocket->disconnect(this);
    dispatcherSocket->close();
    // This slot runs inside the socket's own notification.
    dispatcherSocket->deleteLater();
    // Keeps the destructor from deleting a socket that deleteLater already has in hand.
    dispatcherSocket = nullptr;
    endRegistration();
}

void KelvoServer::refused() {
    // The written fatal message, but an orderly end: a service manager that restarts the
    // server on failure is told not to (status 2), and no core dump is left.
    qCritical("Failed to register with KelvoDispatcher");
    // _exit runs no cleanup, so the work directories are removed here and the stdio buffers
    // flushed by hand.
    ServiceRegistry& registry = ServiceRegistry::instance();
    for (const QString& dir : registry.workDirs()) {
        DirectoryTree::remove(dir);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Connection threads may be running: no destructors, no exit handlers.
    ::_exit(2);
}

// Reached from a socket error or the timer, whichever comes first; the later one returns at once.
// After a timeout the socket is left connecting, so a late connection still runs sendConfig and
// registers the server.
void KelvoServer::dispatcherUnreachable(const QString& why) {
    if (registrationDone) {
        return;
    }
    qCInfo(logDispatcher).noquote()
        << QStringLiteral(
               "dispatcher %1 port %2 cannot be reached: %3; the server runs unregistered")
               .arg(dispatcherHost)
               .arg(KelvoDispatcherProtocols::DispatcherPort)
               .arg(why);
    endRegistration();
}

void KelvoServer::endRegistration() {
    connectTimer.stop();
    if (!registrationDone) {
        // Set before the signal, so that a receiver asking registrationOver() gets true. The flag
        // also limits the signal to one emission when a late registration follows a timeout.
        registrationDone = true;
        emit registrationEnded();
    }
}

bool KelvoServer::registrationOver() const {
    return registrationDone;
}

// This object binds the first address and a KelvoListener each further one: three addresses make
// two listeners. After a false return, sockets bound earlier in the call are still listening.
bool KelvoServer::listenOn(const QList<QHostAddress>& addresses, quint16 port) {
    const QHostAddress first =
        addresses.isEmpty() ? QHostAddress(QHostAddress::Any) : addresses.first();
    if (!listen(first, port)) {
        listenFailure = addresses.isEmpty()
                            ? errorString()
                            : QStringLiteral("%1: %2").arg(first.toString(), errorString());
        return false;
    }
    for (qsizetype i = 1; i < addresses.size(); ++i) {
        auto* listener = new KelvoListener(*this);
        if (!listener->listen(addresses[i], port)) {
            listenFailure =
                QStringLiteral("%1: %2").arg(addresses[i].toString(), listener->errorString());
            return false;
        }
        connect(listener, &QTcpServer::acceptError, this,
                [this, listener] { acceptFailed(listener); });
        // Only listeners in this list are closed by stopListening.
        listeners.append(listener);
    }
    return true;
}

QString KelvoServer::listenError() const {
    return listenFailure;
}

void KelvoServer::setAllowed(const QList<QPair<QHostAddress, int>>& networks) {
    allowed = networks;
}

// isInSubnet does not match an IPv6-mapped peer against an IPv4 network, hence the conversion
// first. One matching network is enough; a prefix length of 24 compares the first 24 bits.
bool KelvoServer::allows(const QHostAddress& peer) const {
    if (allowed.isEmpty()) {
        return true;
    }
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    const QHostAddress plain = isIpv4 ? QHostAddress(ipv4) : peer;
    for (const auto& network : allowed) {
        if (plain.isInSubnet(network)) {
            return true;
        }
    }
    return false;
}

void KelvoServer::setToolPaths(const QString& program, const QString& resource) {
    toolProgram = program;
    toolResource = resource;
}

void KelvoServer::setPolicy(const ConnectionPolicy& connectionPolicy) {
    policy = connectionPolicy;
}

// Checked only when a connection arrives: lowering the cap below the current count closes nothing,
// and 0 refuses every new connection.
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
    // Set before closing, because a retry from acceptFailed may still be pending and must not
    // resume a closed listener. Running connections are not touched.
    stopped = true;
    close();
    for (KelvoListener* listener : std::as_const(listeners)) {
        listener->close();
    }
}

void KelvoServer::acceptFailed(QTcpServer* listener) {
    // QTcpServer stops accepting after such an error (out of descriptors, most likely):
    // try again a little later instead of never again.
    qCWarning(logConnection).noquote()
        << "cannot accept a connection:" << listener->errorString() << "- trying again in 1 s";
    // With the listener as context, the retry is dropped if the listener is destroyed within that
    // second.
    QTimer::singleShot(1000, listener, [this, listener] {
        if (!stopped) {
            listener->resumeAccepting();
        }
    });
}

void KelvoServer::incomingConnection(qintptr socketDescriptor) {
    takeConnection(socketDescriptor);
}

// No socket object owns the descriptor yet, so each refusal has to close it here or it would leak.
void KelvoServer::takeConnection(qintptr socketDescriptor) {
    if (!allowed.isEmpty()) {
        QHostAddress peer;
        quint16 port = 0;
        // With a list of networks set, a peer that cannot be determined is refused; without one,
        // the peer is not looked up at all.
        if (!peerOf(socketDescriptor, peer, port) || !allows(peer)) {
            // Closed before a byte of it is read.
            qCWarning(logConnection).noquote()
                << QStringLiteral("connection from %1 refused: not allowed")
                       .arg(peerText(socketDescriptor));
            ::close(static_cast<int>(socketDescriptor));
            return;
        }
    }
    // With a cap of 2 and 2 open, the third connection is refused.
    if (connections >= connectionCap) {
        qCWarning(logConnection).noquote()
            << QStringLiteral("connection from %1 refused: %2 open connections, the cap")
                   .arg(peerText(socketDescriptor))
                   .arg(connections);
        ::close(static_cast<int>(socketDescriptor));
        return;
    }
    auto* instance = new KelvoInstance(socketDescriptor, applicationDir, this);
    instance->setToolPaths(toolProgram, toolResource);
    instance->setPolicy(policy);
    // Counted before the thread starts, so the next accept already sees it. The decrement has this
    // object as context and runs in its thread, not the finished one, which is why the counter
    // needs no lock.
    ++connections;
    connect(instance, &QThread::finished, this, [this] { --connections; });
    connect(instance, &QThread::finished, instance, &QObject::deleteLater);
    instance->start(QThread::InheritPriority);
}

}  // namespace kelvoserver
