#pragma once

#include "ConnectionPolicy.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace kelvoserver {

class KelvoListener;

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
    // The registration has ended, whichever way (accepted, silent, unreachable), or there
    // is none; `registrationEnded` tells when it ends later.
    bool registrationOver() const;

    // Listens on each address (none: every address, IPv4 and IPv6); false, with
    // `listenError` telling why, when one of them cannot be bound.
    bool listenOn(const QList<QHostAddress>& addresses, quint16 port);
    QString listenError() const;
    // Peers that may connect (address and prefix length); empty: everyone.
    void setAllowed(const QList<QPair<QHostAddress, int>>& networks);
    // Whether `peer` may connect; an IPv4 peer of the dual-stack socket is matched as IPv4.
    bool allows(const QHostAddress& peer) const;

    // The batch tool and resource file every connection uses; empty keeps the paths
    // derived from the application directory.
    void setToolPaths(const QString& program, const QString& resource);
    void setPolicy(const ConnectionPolicy& policy);
    // Connections beyond `cap` are accepted and closed at once.
    void setMaxConnections(int cap);
    int maxConnections() const;
    int openConnections() const;
    // Closes the listening sockets for good: new connects are refused by the system.
    void stopListening();

    // An accepted connection, from this server's own socket or from another listener.
    void takeConnection(qintptr socketDescriptor);

  signals:
    void registrationEnded();

  protected:
    void incomingConnection(qintptr socketDescriptor) override;

  private slots:
    void sendConfig();
    void acceptFailed(QTcpServer* listener);
    void dispatcherUnreachable(const QString& why);

  private:
    void endRegistration();
    // A refusal ends the server, with the fatal message and status 2.
    [[noreturn]] void refused();

    QString applicationDir;
    QString hostAddress;
    qint8 coreCount;
    QTcpSocket* dispatcherSocket = nullptr;

    QString dispatcherHost;
    QString toolProgram;
    QString toolResource;
    ConnectionPolicy policy;
    QList<QPair<QHostAddress, int>> allowed;
    QList<KelvoListener*> listeners;
    QString listenFailure;
    QTimer connectTimer;
    bool registrationDone = true;
    bool registering = false;
    int connectionCap = 1 << 24;
    int connections = 0;
    bool stopped = false;
};

}  // namespace kelvoserver
