#pragma once

#include "ClientOutput.h"
#include "ConnectionLimits.h"
#include "ConnectionPolicy.h"
#include "DownloadTransfer.h"
#include "RunQueue.h"
#include "UploadTransfer.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>

namespace kelvoserver {

class WorkingDirectory;

// One client connection and its protocol: each request is read and handed to the part of
// the connection it concerns (the working directory here; UploadTransfer, DownloadTransfer,
// RunQueue; ConnectionLimits for what the connection may take), and the replies go out
// through ClientOutput.
class KelvoSocket : public QTcpSocket {
    Q_OBJECT
  public:
    KelvoSocket(const QString& kelvoProgram, const QString& resourcePath,
                QObject* parent = nullptr);
    ~KelvoSocket() override;

    void runKelvo(const QByteArray& script);
    void sendAck();
    void interrupt(const QByteArray& text);

    // Limits and confinement of this connection and its runs; before the first request.
    void setPolicy(const ConnectionPolicy& policy);
    // How the log names this connection's client ("address:port").
    void setPeerText(const QString& text);
    // Why the connection ended, for the log: "Close", "CleanUp", "peer gone", "idle
    // timeout", "too many runs waiting"; empty while it goes on.
    const QString& endReason() const { return closeReason; }
    // The server is ending: runs still waiting are dropped and the running tool, with what
    // it started, gets the signal; `why` names the reason in the log.
    void signalRun(int signalNumber, const QString& why);

  public slots:
    // Takes what has arrived: upload data, or one request.
    void read();

  signals:
    // The peer is gone and no batch run is active any more: the connection's work is over.
    void workDone();

  private slots:
    void peerGone();
    // The socket's buffer has sent some: the next download piece or more tool output.
    void drained();
    // The runs changed: the server hears whether the connection is busy, the idle clock
    // follows, and a connection whose peer is gone may end.
    void runsChanged();
    void idleTimeout();

  private:
    void handleRequest(const QByteArray& chunk);
    void makeWorkDir();
    void getFile(const QByteArray& payload);
    void cleanUp();
    void ping();
    void closeSocket(const QString& reason);
    void endDownload();
    void emitWorkDoneIfIdle();
    // The client did something: the idle clock starts again.
    void activity();

    QString peerText;
    ConnectionLimits limits;
    ClientOutput output;
    // The connection's working directory: each run keeps the one it was started in.
    std::shared_ptr<WorkingDirectory> workDir;
    UploadTransfer upload;
    DownloadTransfer download;
    RunQueue runs;

    bool gone = false;
    QString closeReason;
    bool reportedBusy = false;
};

}  // namespace kelvoserver
