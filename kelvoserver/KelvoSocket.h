#pragma once

#include "ConnectionPolicy.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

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

    // Limits and confinement of this connection and its runs; before the first request.
    void setPolicy(const ConnectionPolicy& policy);
    // How the log names this connection's client ("address:port").
    void setPeerText(const QString& text);
    // Why the connection ended, for the log: "Close", "CleanUp", "peer gone", "idle
    // timeout"; empty while it goes on.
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
    void finished();
    void message(QByteArray output);
    void peerGone();
    void startNextRun();
    // A slot of --max-runs has come free for the run that waits here.
    void slotGranted();
    // The socket's buffer has sent some: the next download piece or more tool output.
    void drained();

  private:
    void takeUploadData();
    void handleRequest(const QByteArray& chunk);
    void makeWorkDir();
    void openFile(const QByteArray& payload);
    void setFileSize(const QByteArray& payload);
    void writeUpload(const char* data, qint64 size);
    // The upload goes no further: its file is closed and removed, the data that follows is
    // counted and dropped.
    void discardUpload(const QString& why);
    // Closes the upload file and logs the upload.
    void closeFile();
    void getFile(const QByteArray& payload);
    void cleanUp();
    void ping();
    void closeSocket(const QString& reason);
    void startRun(const QByteArray& script);
    void releaseSlot();
    void runTimeLimitReached();
    // The path of `name` relative to the working directory, cleaned, or empty when the name
    // is absolute, leads out of it, or there is no working directory; `why` then says which.
    QString relativeName(const QString& name, QString& why) const;
    static QByteArray head(char kind, qint64 length);
    void sendHead(char kind, qint64 length);
    // Sends `data`, then `more`, in order after everything sent before.
    void send(const char* data, qint64 size, const char* more = nullptr, qint64 moreSize = 0);
    // The file's length without its carriage returns; -1 when it cannot be read.
    static qint64 textLength(QFile& file);
    void sendDownload();
    // Moves `count` bytes of the tool's output from its pipe to the socket as one Output
    // message, by splice where the socket takes them; -1 when the message cannot go out
    // that way now.
    qint64 spliceOutput(int pipe, qint64 count);
    void endDownload();
    // Sends Finished and goes on with the next waiting script, if any.
    void afterRun();
    void sendFinished();
    // The run and all it started are over: its slot and directory go, the next run may start.
    void endRun();
    // Whether what the run started outlived its first process; ends it, then the run.
    void checkLeftovers();
    // The signal to every process of the active run, also once its first process has gone.
    void signalRunProcesses(int signalNumber, const QString& why);
    void emitWorkDoneIfIdle();
    // Tells the server whether this connection has a run active or waiting.
    void reportBusy();
    bool busy() const;
    // Starts the idle clock again, or stops it while a run is active or waits.
    void restartIdleClock();
    void idleTimeout();

    ServerKelvoProcess* process = nullptr;
    QString kelvoProgram;
    QString resourcePath;
    ConnectionPolicy policy;
    // The connection's working directory, and the one the active run was started in.
    std::shared_ptr<WorkingDirectory> workDir;
    std::shared_ptr<WorkingDirectory> runDir;

    QFile* uploadFile = nullptr;
    qint64 uploadBytesExpected = 0;
    QByteArray uploadPiece;
    // The upload since OpenFile, for the quota and the log: its directory and name, the
    // bytes received and written, and why it was refused (empty: it was not).
    bool uploadOpen = false;
    std::shared_ptr<WorkingDirectory> uploadDir;
    QString uploadName;
    qint64 uploadReceived = 0;
    qint64 uploadWritten = 0;
    // What the directory held, besides the upload, when the upload began (quota only).
    qint64 uploadBase = 0;
    QString uploadRefusal;
    QElapsedTimer uploadClock;

    // The file of a FileContent still going out, and how many of its bytes are still to go.
    QFile* download = nullptr;
    qint64 downloadLeft = 0;
    // The file holds no carriage return: it goes out as it is.
    bool downloadAsIs = false;
    QString downloadName;
    qint64 downloadLength = 0;
    QElapsedTimer downloadClock;
    // Messages of the batch run that came during a download, sent after it.
    QByteArray heldBack;

    // True from the start of a run until its end notification has been handled.
    bool runActive = false;
    // A run waits for a slot of --max-runs, or holds one.
    bool waitingForSlot = false;
    bool holdsSlot = false;
    // Scripts of RunKelvo requests that came while a run was active, oldest first.
    QList<QByteArray> pendingScripts;
    bool gone = false;
    QString closeReason;

    QString peerText;
    bool reportedBusy = false;
    QElapsedTimer runClock;
    qint64 runBytesOut = 0;
    qint64 runPid = 0;
    QTimer runLimitTimer;
    QTimer runKillTimer;
    // Who sent the SIGTERM that the SIGKILL after the grace follows, for the log.
    QString killSender;
    QTimer leftoverTimer;
    QElapsedTimer leftoverDeadline;
    QTimer idleTimer;
};

}  // namespace kelvoserver
