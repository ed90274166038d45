#pragma once

#include <QTcpServer>

namespace kelvoserver {

class KelvoServer;

// One more listening address of the server (--listen given more than once): hands each
// accepted connection to the server, which treats it as one of its own.
class KelvoListener : public QTcpServer {
    Q_OBJECT
  public:
    explicit KelvoListener(KelvoServer& server);

  protected:
    void incomingConnection(qintptr socketDescriptor) override;

  private:
    KelvoServer& server;
};

}  // namespace kelvoserver
