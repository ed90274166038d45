#include "KelvoInstance.h"

#include "KelvoSocket.h"

#include <QDir>

namespace kelvoserver {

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

QString KelvoInstance::kelvoProgram() const {
    return kelvoProgramPath;
}

QString KelvoInstance::resourcePath() const {
    return resourceFilePath;
}

void KelvoInstance::run() {
    KelvoSocket socket(kelvoProgramPath, resourceFilePath);
    if (!socket.setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite)) {
        return;
    }
    connect(&socket, &QTcpSocket::readyRead, &socket, &KelvoSocket::read);
    // The loop ends once the peer is gone and the last run is over, so that no thread,
    // socket or tool process outlives its connection.
    connect(&socket, &KelvoSocket::ended, &socket, [this] { quit(); });
    exec();
    socket.disconnectFromHost();
}

}  // namespace kelvoserver
