#include "KelvoServer.h"

#include "KelvoDispatcherProtocols.h"
#include "KelvoInstance.h"

#include <QTcpSocket>
#include <QtGlobal>

namespace kelvoserver {

KelvoServer::KelvoServer(const QString& hostAddress, const QString& coreCount,
                         const QString& dispatcher, const QString& applicationDir, QObject* parent)
    : QTcpServer(parent),
      applicationDir(applicationDir),
      hostAddress(hostAddress),
      // Only the low 8 bits go into the registration byte.
      coreCount(static_cast<qint8>(coreCount.toInt(nullptr, 10) & 0xFF)) {
    if (dispatcher.isEmpty()) {
        return;
    }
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
    dispatcherSocket->write(registration());
    dispatcherSocket->waitForBytesWritten(30000);
    dispatcherSocket->waitForReadyRead(30000);
    char reply = 0;
    dispatcherSocket->read(&reply, 1);
    if (static_cast<quint8>(reply) == KelvoDispatcherProtocols::Refused) {
        qFatal("Failed to register with KelvoDispatcher");
    }
    dispatcherSocket->close();
    // This slot runs inside the socket's own notification.
    dispatcherSocket->deleteLater();
    dispatcherSocket = nullptr;
}

void KelvoServer::incomingConnection(qintptr socketDescriptor) {
    auto* instance = new KelvoInstance(socketDescriptor, applicationDir, this);
    connect(instance, &QThread::finished, instance, &QObject::deleteLater);
    instance->start(QThread::InheritPriority);
}

}  // namespace kelvoserver
