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

  protected:
    void incomingConnection(qintptr socketDescriptor) override;

  private slots:
    void sendConfig();

  private:
    QString applicationDir;
    QString hostAddress;
    qint8 coreCount;
    QTcpSocket* dispatcherSocket = nullptr;
};

}  // namespace kelvoserver
