#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace kelvoserver {

class ClientOutput;
class ConnectionLimits;
class ServerKelvoProcess;
class WorkingDirectory;

// The batch runs of one connection, one at a time: scripts wait their turn here and for a
// slot of --max-runs, each run is started in the working directory of its time, its output
// goes to the client (by splice where the socket takes it, with back-pressure on the tool),
// its time limit is kept, and it ends with everything it started. Finished goes out when the
// tool ends; the run is over, and the next may start, once nothing of it is left.
class RunQueue : public QObject {
    Q_OBJECT
  public:
    // `workDir` is the connection's working directory as it is at each start; `peer` names
    // the client in the log. All outlive the queue.
    RunQueue(QTcpSocket& socket, ClientOutput& output, const ConnectionLimits& limits,
             const std::shared_ptr<WorkingDirectory>& workDir, const QString& peer,
             const QString& kelvoProgram, const QString& resourcePath);
    ~RunQueue() override;

    // RunKelvo. False, with nothing queued, when one more script may not wait.
    bool request(const QByteArray& script);
    // Interrupt: the text goes to the running tool, if any.
    void interrupt(const QByteArray& text);
    // A run active (its processes included) or waiting.
    bool busy() const;
    // A run started and not yet over, or one waiting for a slot.
    bool activeOrWaiting() const { return runActive || waitingForSlot; }
    // The client is gone: waiting scripts go, the tool's input is closed (nobody can send
    // it more), its output is no longer held back.
    void clientGone();
    // The socket has sent what it held: the tool may write on.
    void outputTaken();
    // The server is ending: scripts still waiting are dropped and every process of the run
    // gets the signal; `why` names the sender in the log.
    void signalRun(int signalNumber, const QString& why);

  signals:
    // A run started or ended, or a script came or went: the connection's busy state may
    // have changed.
    void changed();

  private slots:
    void finished();
    void message(QByteArray output);
    void startNext();
    // A slot of --max-runs has come free for the run that waits here.
    void slotGranted();

  private:
    void start(const QByteArray& script);
    void releaseSlot();
    void timeLimitReached();
    // Moves `count` bytes of the tool's output from its pipe to the socket as one Output
    // message, by splice where the socket takes them; -1 when the message cannot go out
    // that way now.
    qint64 spliceOutput(int pipe, qint64 count);
    void sendFinished();
    // Whether what the run started outlived its first process; ends it, then the run.
    void checkLeftovers();
    // The signal to every process of the active run, also once its first process has gone.
    void signalProcesses(int signalNumber, const QString& why);
    // The run and all it started are over: its slot and directory go, the next may start.
    void endRun();

    QTcpSocket& socket;
    ClientOutput& output;
    const ConnectionLimits& limits;
    const std::shared_ptr<WorkingDirectory>& workDir;
    const QString& peer;
    QString kelvoProgram;
    QString resourcePath;

    ServerKelvoProcess* process = nullptr;
    // The working directory the active run was started in.
    std::shared_ptr<WorkingDirectory> runDir;
    // Scripts of RunKelvo requests that came while a run was active, oldest first.
    QList<QByteArray> pending;
    // True from the start of a run until nothing of it is left.
    bool runActive = false;
    // A run waits for a slot of --max-runs, or holds one.
    bool waitingForSlot = false;
    bool holdsSlot = false;

    QElapsedTimer runClock;
    qint64 runBytesOut = 0;
    qint64 runPid = 0;
    // The active run has a pid namespace of its own.
    bool runIsolated = false;
    QTimer limitTimer;
    QTimer killTimer;
    // Who sent the SIGTERM that the SIGKILL after the grace follows, for the log.
    QString killSender;
    QTimer leftoverTimer;
    QElapsedTimer leftoverDeadline;
};

}  // namespace kelvoserver
