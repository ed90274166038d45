#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QTcpSocket>

#include <memory>

namespace kelvoserver {

class ServerKelvoProcess;
class WorkingDirectory;

// One client connection: reads requests, keeps the working directory and the upload file,
// runs the batch tool one run at a time and relays its output.
class KelvoSocket : public QTcpSocket {
    Q_OBJECT
  public:
    KelvoSocket(const QString& kelvoProgram, const QString& resourcePath,
                QObject* parent = nullptr);
    ~KelvoSocket() override;

    void runKelvo(const QByteArray& script);
    void sendAck();
    void interrupt(const QByteArray& text);

    // How the log names this connection's client ("address:port").
    void setPeerText(const QString& text);
    // The server is ending: runs still waiting are dropped and the running tool, with what
    // it started, gets the signal.
    void endRun(int signalNumber);

  public slots:
    void read();

  signals:
    // The peer is gone and no batch run is active any more: the connection's work is over.
    void ended();

  private slots:
    void finished();
    void message(QByteArray output);
    void connectionLost();
    void startPendingRun();
    // The socket's buffer has sent some: the next download piece or more tool output.
    void drained();

  private:
    void makeWorkDir();
    void openFile(const QByteArray& payload);
    void setFileSize(const QByteArray& payload);
    void closeFile();
    void getFile(const QByteArray& payload);
    void cleanUp();
    void ping();
    void closeConnection();
    void startRun(const QByteArray& script);
    // The absolute path of `name` in the working directory, or empty when the name is
    // absolute, leads out of it, or there is no working directory.
    QString resolve(const QString& name) const;
    static QByteArray head(char kind, qint64 length);
    void sendHead(char kind, qint64 length);
    // Sends `data`, then `more`, in order after everything sent before.
    void send(const char* data, qint64 size, const char* more = nullptr, qint64 moreSize = 0);
    // The file's length without its carriage returns; -1 when it cannot be read.
    static qint64 textLength(QFile& file);
    void sendDownload();
    void endDownload();
    // Sends Finished and goes on with the next waiting script, if any.
    void runEnded();
    void endIfIdle();
    // Tells the server whether this connection has a run active or waiting.
    void reportBusy();

    ServerKelvoProcess* process = nullptr;
    QString kelvoProgram;
    QString resourcePath;
    // The connection's working directory, and the one the active run was started in.
    std::shared_ptr<WorkingDirectory> workDir;
    std::shared_ptr<WorkingDirectory> runDir;
    QFile* uploadFile = nullptr;
    qint64 uploadBytesExpected = 0;
    QByteArray uploadPiece;
    // The file of a FileContent still going out, and how many of its bytes are still to go.
    QFile* download = nullptr;
    qint64 downloadLeft = 0;
    // The file holds no carriage return: it goes out as it is.
    bool downloadAsIs = false;
    // Messages of the batch run that came during a download, sent after it.
    QByteArray heldBack;

    // True from the start of a run until its end notification has been handled.
    bool runActive = false;
    // Scripts of RunKelvo requests that came while a run was active, oldest first.
    QList<QByteArray> pendingScripts;
    bool gone = false;

    QString peerText;
    bool reportedBusy = false;
    QElapsedTimer runClock;
    qint64 runBytesOut = 0;
    qint64 runPid = 0;
};

}  // namespace kelvoserver
