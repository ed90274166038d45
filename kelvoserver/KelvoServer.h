#pragma once

#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace kelvoserver {

// The listening server: registers once with the dispatcher and hands every accepted
// connection to a thread of its own.
class KelvoServer : public QTcpServer {
    Q_OBJECT
  public:
    // `dispatcher` empty: no registration is attempted.
    KelvoServer(const QString& hostAddress, const QString& coreCount, const QString& dispatcher,
                const QString& applicationDir, QObject* parent = nullptr);
    ~KelvoServer() override;

    // The registration message as it is sent to the dispatcher.
    QByteArray registration() const;

    // The batch tool and resource file every connection uses; empty keeps the paths
    // derived from the application directory.
    void setToolPaths(const QString& program, const QString& resource);
    // Connections beyond `cap` are accepted and closed at once.
    void setMaxConnections(int cap);
    int maxConnections() const;
    int openConnections() const;
    // Closes the listening socket for good: new connects are refused by the system.
    void stopListening();

  protected:
    void incomingConnection(qintptr socketDescriptor) override;

  private slots:
    void sendConfig();
    void acceptFailed(QAbstractSocket::SocketError error);

  private:
    QString applicationDir;
    QString hostAddress;
    qint8 coreCount;
    QTcpSocket* dispatcherSocket = nullptr;

    QString dispatcherHost;
    QString toolProgram;
    QString toolResource;
    int connectionCap = 1 << 24;
    int connections = 0;
    bool stopped = false;
};

}  // namespace kelvoserver
