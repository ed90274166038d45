#include "KelvoProcess.h"

#include "Command.h"
#include "KelvoServerProtocols.h"

#include <QMutexLocker>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

const QByteArray KelvoProcess::KELVO_START = QByteArrayLiteral("<kelvo>");

namespace {

// Runs in the child between fork and exec, so only async-signal-safe calls.
void prepareChild(pid_t server) {
    // A process group of its own: a terminal's Ctrl-C reaches the server, which drains,
    // and not the tool; the server ends the tool with whatever it started.
    ::setpgid(0, 0);
    // The tool ends with the server however the server ends, even killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) {
        ::_exit(127);  // the server was already gone
    }
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
class ToolProcess : public QProcess {
  public:
    ToolProcess(pid_t server, QObject* parent) : QProcess(parent), server(server) {}

  protected:
    void setupChildProcess() override { prepareChild(server); }

  private:
    pid_t server;
};
#endif

QProcess* makeToolProcess(QObject* parent) {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return new ToolProcess(::getpid(), parent);
#else
    auto* process = new QProcess(parent);
    process->setChildProcessModifier([server = ::getpid()] { prepareChild(server); });
    return process;
#endif
}

}  // namespace

KelvoProcess::KelvoProcess(const QString& programPath)
    : process(makeToolProcess(this)), programPath(programPath) {
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &KelvoProcess::outputAppendInitial);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &KelvoProcess::kelvoFinished);
}

KelvoProcess::~KelvoProcess() {
    // The tool must not outlive its object: QProcess would only warn and kill it.
    if (process->state() != QProcess::NotRunning) {
        process->disconnect(this);
        signalTool(SIGKILL);
        process->kill();
        process->waitForFinished(-1);
    }
    for (Command* command : commands) {
        delete command;
    }
}

void KelvoProcess::signalTool(int signalNumber) {
    if (process->state() == QProcess::NotRunning) {
        return;  // not reaped yet while it runs, so the number is still the tool's
    }
    const auto pid = static_cast<pid_t>(process->processId());
    if (pid > 0 && ::kill(-pid, signalNumber) != 0) {
        ::kill(pid, signalNumber);
    }
}

qint64 KelvoProcess::toolPid() const {
    return process->processId();
}

QString KelvoProcess::endText() const {
    if (process->exitStatus() == QProcess::CrashExit) {
        return QStringLiteral("crashed");
    }
    return QStringLiteral("exit code %1").arg(process->exitCode());
}

QString KelvoProcess::errorText() const {
    return process->errorString();
}

void KelvoProcess::setWorkingDirectory(const QString& directory) {
    process->setWorkingDirectory(directory);
}

void KelvoProcess::write(const QString& text) {
    if (process->state() != QProcess::Running) {
        return;
    }
    process->write(upToNul(text.toLocal8Bit()));
    process->waitForBytesWritten(5000);
}

void KelvoProcess::sendAnswer(const QString& text) {
    write(text);
}

void KelvoProcess::quit() {
    if (process->state() == QProcess::Running) {
        write(QStringLiteral("quit\n"));
    }
}

void KelvoProcess::exit() {
    process->readAll();
    process->close();
    if (process->state() != QProcess::NotRunning) {
        process->waitForFinished(-1);
    }
}

void KelvoProcess::closeInput() {
    process->closeWriteChannel();
}

void KelvoProcess::interrupt(Command* command) {
    if (Command* oldest = oldestCommand()) {
        oldest->interrupt();
    }
    for (;;) {
        Command* dropped = nullptr;
        {
            QMutexLocker lock(&queueMutex);
            if (commands.empty()) {
                break;
            }
            dropped = commands.front();
            commands.pop_front();
        }
        delete dropped;
    }
    pushCommand(command);
    write(command->getCommand());
}

void KelvoProcess::pushCommand(Command* command) {
    QMutexLocker lock(&queueMutex);
    commands.push_back(command);
}

Command* KelvoProcess::oldestCommand() {
    QMutexLocker lock(&queueMutex);
    return commands.empty() ? nullptr : commands.front();
}

int KelvoProcess::state() const {
    return kelvoState;
}

QStringList KelvoProcess::queuedCommands() const {
    QMutexLocker lock(&queueMutex);
    QStringList texts;
    for (const Command* command : commands) {
        texts.append(command->getCommand());
    }
    return texts;
}

void KelvoProcess::outputAppendInitial() {
    if (kelvoState != WaitingForStart) {
        return;
    }
    const QString line = QString::fromLatin1(upToNul(process->readLine())).trimmed();
    if (line != QString::fromLatin1(KELVO_START)) {
        kelvoState = WrongStart;
        return;
    }
    kelvoState = Running;
    disconnect(process, &QProcess::readyReadStandardOutput, this,
               &KelvoProcess::outputAppendInitial);
    connect(process, &QProcess::readyReadStandardOutput, this, &KelvoProcess::outputAppend);
    // Output that came in the same read as the start line gets no notification of its own.
    if (process->bytesAvailable() > 0) {
        outputAppend();
    }
}

void KelvoProcess::outputAppend() {
    process->readAll();
}

void KelvoProcess::kelvoFinished() {
    // Output still buffered when the tool ends would be dropped by exit(): hand it on first.
    if (kelvoState == WaitingForStart && process->bytesAvailable() > 0) {
        outputAppendInitial();
    }
    if (kelvoState == Running && process->bytesAvailable() > 0) {
        outputAppend();
    }
    emit finished();
}

}  // namespace kelvoserver
