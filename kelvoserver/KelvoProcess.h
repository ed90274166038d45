#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>

#include <deque>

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
    // Takes ownership of `command`: the queue's earlier commands are marked interrupted
    // and released, then `command` is queued and written to the tool.
    void interrupt(Command* command);
    void pushCommand(Command* command);

    // Sends the signal to the tool and to what it started, while it runs.
    void signalTool(int signalNumber);
    // For the log: the tool's process id (0 before it started), how it ended, why it
    // could not start.
    qint64 toolPid() const;
    QString endText() const;
    QString errorText() const;

    int state() const;
    // The texts of the queued commands, oldest first.
    QStringList queuedCommands() const;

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
    QProcess* process;
    QString programPath;

  private:
    Command* oldestCommand();

    int kelvoState = WaitingForStart;
    mutable QMutex queueMutex;
    std::deque<Command*> commands;
};

}  // namespace kelvoserver
