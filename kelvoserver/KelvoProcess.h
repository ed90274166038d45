#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>

#include <sys/types.h>

#include <deque>
#include <functional>

class QSocketNotifier;

namespace kelvoserver {

class Command;

// One child process of the batch tool: starts it, checks its first output line, writes
// text to its standard input and reports its end. Commands written through `interrupt`
// are kept in a queue that only the queue mutex guards.
class KelvoProcess : public QObject {
    Q_OBJECT
  public:
    // The line the tool must print first.
    static const QByteArray KELVO_START;

    enum State { WaitingForStart = 0, Running = 1, WrongStart = 2 };

    // What the child does between fork and exec.
    struct ChildSetup {
        pid_t server = 0;
        qint64 memoryLimit = 0;  // bytes of address space; 0: no limit
        qint64 fileLimit = 0;    // bytes of the largest file; 0: no limit
    };

    explicit KelvoProcess(const QString& programPath);
    ~KelvoProcess() override = 0;

    // The tool starts in this directory; empty keeps the server's own.
    void setWorkingDirectory(const QString& directory);
    void write(const QString& text);
    void sendAnswer(const QString& text);
    // Ends the process's life: pending output is dropped, the tool is ended if it still
    // runs, and the call returns once it has.
    void exit();
    // No more text will be written: the tool reads the end of its standard input once it
    // has read what was written before.
    void closeInput();
    // While paused, the tool's output is left in its pipe, so that a tool that writes more
    // waits there: nothing piles up in the server. The end of the run still hands on
    // what the pipe holds.
    void setOutputPaused(bool paused);
    // Once the first line is accepted, `sink(pipe, count)` may take the next `count` bytes
    // of the tool's output straight from its pipe, and returns -1 when it cannot (they are
    // then read and handed on as usual). It must take all of them.
    void setDirectOutput(const std::function<qint64(int, qint64)>& sink);
    // Takes ownership of `command`: the oldest queued command is marked interrupted, every
    // queued one is released, then `command` is queued and written to the tool.
    void interrupt(Command* command);
    void pushCommand(Command* command);

    // The tool's limits (setrlimit in the child); 0: none. Before `start`.
    void setLimits(qint64 memoryBytes, qint64 fileBytes);
    // Sends the signal to every process of the run (see RunProcesses), also once the tool
    // itself has ended; `sender` says for the log who sent it and why. A confined tool's
    // sandbox gets only SIGKILL, which ends the run's pid namespace with it: any other
    // signal goes to the processes inside, so that they have their grace.
    void signalRun(int signalNumber, const QString& sender);
    // For the log: the tool's process id (0 before it started), how it ended (with the
    // signal and its sender), why it could not start.
    qint64 toolPid() const;
    QString endText() const;
    // The signal that ended the tool; 0 when it ended by itself.
    int endSignal() const;
    // The program started reports a signal that ended the tool as the exit code 128 + the
    // signal's number, as bubblewrap does.
    void setSignalInExitCode(bool carries);
    QString errorText() const;

    int state() const;

  public slots:
    virtual bool start() = 0;
    virtual void quit();

  signals:
    void finished();

  protected slots:
    virtual void outputAppendInitial();
    virtual void outputAppend();
    virtual void kelvoFinished();

  protected:
    // The tool runs in a sandbox of its own (the first process is the sandbox's, whose end
    // ends the run's pid namespace).
    void setSandboxed(bool sandboxed);
    // Once `process` has started: its process group is the run's.
    void noteStarted();
    // Sets up the pipe that carries the tool's standard output and error (the tool gets its
    // write end when `process` starts); false when no pipe can be made.
    bool prepareOutput();
    // Once `process` has started (or failed to): the server keeps only the read end.
    void outputStarted();
    // Output read from the tool and not handed on yet.
    const QByteArray& output() const { return outputBuffer; }
    // Empties it and keeps its storage for the next read.
    void clearOutput() { outputBuffer.resize(0); }

    QProcess* process;
    QString programPath;

  private:
    Command* oldestCommand();
    void applyChildSetup();
    // One read of the tool's output (at most one piece); false at the end of the pipe or
    // when nothing is there.
    bool readOutput();
    void outputReady();
    void closeOutput();

    int outputRead = -1;
    int outputWrite = -1;
    QSocketNotifier* outputNotifier = nullptr;
    QByteArray outputBuffer;
    std::function<qint64(int, qint64)> directOutput;
    bool outputPaused = false;
    bool outputEnded = false;

    ChildSetup childSetup;
    bool signalInExitCode = false;
    // The tool's process group, which outlives the tool while what it started runs on.
    pid_t runGroup = 0;
    // Signals the server sent the tool, with who sent them.
    QHash<int, QString> signalsSent;
    bool sandboxed = false;

    int kelvoState = WaitingForStart;
    mutable QMutex queueMutex;
    std::deque<Command*> commands;
};

}  // namespace kelvoserver
