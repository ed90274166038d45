#include "KelvoProcess.h"

#include "Command.h"
#include "RunProcesses.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QMutexLocker>
#include <QSocketNotifier>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

namespace {

// The most read from the tool at once, and the pipe's capacity: large pieces keep the
// number of reads and messages down on fast output.
constexpr int OutputPiece = 1 << 20;

}  // namespace

const QByteArray KelvoProcess::KELVO_START = QByteArrayLiteral("<kelvo>");

namespace {

// Runs in the child between fork and exec: only system calls, since other threads of the
// server may hold locks.
void prepareChild(const KelvoProcess::ChildSetup& setup) {
    // A process group of its own: a terminal's Ctrl-C reaches the server, which drains,
    // and not the tool; the server ends the tool with whatever it started.
    ::setpgid(0, 0);
    // The tool ends with the server however the server ends, even killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != setup.server) {
        ::_exit(127);  // the server was already gone
    }
    if (setup.memoryLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.memoryLimit),
                           static_cast<rlim_t>(setup.memoryLimit)};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.fileLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.fileLimit),
                           static_cast<rlim_t>(setup.fileLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
class ToolProcess : public QProcess {
  public:
    ToolProcess(QObject* parent) : QProcess(parent) {}
    KelvoProcess::ChildSetup setup;

  protected:
    void setupChildProcess() override { prepareChild(setup); }
};
#endif

QProcess* makeToolProcess(QObject* parent) {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return new ToolProcess(parent);
#else
    return new QProcess(parent);
#endif
}

QString signalText(int signalNumber) {
    const char* name = ::sigabbrev_np(signalNumber);
    return name != nullptr ? QStringLiteral("SIG") + QLatin1String(name)
                           : QStringLiteral("signal %1").arg(signalNumber);
}

}  // namespace

KelvoProcess::KelvoProcess(const QString& programPath)
    : process(makeToolProcess(this)), programPath(programPath) {
    childSetup.server = ::getpid();
    applyChildSetup();
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &KelvoProcess::kelvoFinished);
}

KelvoProcess::~KelvoProcess() {
    // The tool must not outlive its object: QProcess would only warn and kill it.
    if (process->state() != QProcess::NotRunning) {
        process->disconnect(this);
        signalRun(SIGKILL, QStringLiteral("its run object ends"));
        process->kill();
        process->waitForFinished(-1);
    }
    for (Command* command : commands) {
        delete command;
    }
    closeOutput();
    if (outputWrite >= 0) {
        ::close(outputWrite);
    }
}

bool KelvoProcess::prepareOutput() {
    // QProcess would read the tool's output as fast as it comes, into memory without bound:
    // the output goes through a pipe of our own instead, read only when the connection can
    // take more. QProcess opens the pipe's write end by its name in /proc for the tool;
    // with merged channels the tool's standard error goes there too.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    fcntl(ends[0], F_SETPIPE_SZ, OutputPiece);  // a smaller pipe only costs speed
    outputRead = ends[0];
    outputWrite = ends[1];
    process->setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(outputWrite));
    outputNotifier = new QSocketNotifier(outputRead, QSocketNotifier::Read, this);
    connect(outputNotifier, &QSocketNotifier::activated, this, &KelvoProcess::outputReady);
    return true;
}

void KelvoProcess::outputStarted() {
    // The tool has its own copy; with ours gone, the pipe ends when the tool's does.
    if (outputWrite >= 0) {
        ::close(outputWrite);
        outputWrite = -1;
    }
}

void KelvoProcess::closeOutput() {
    delete outputNotifier;
    outputNotifier = nullptr;
    if (outputRead >= 0) {
        ::close(outputRead);
        outputRead = -1;
    }
    outputBuffer = QByteArray();
}

bool KelvoProcess::readOutput() {
    if (outputRead < 0 || outputEnded) {
        return false;
    }
    int available = 0;
    if (ioctl(outputRead, FIONREAD, &available) != 0 || available <= 0) {
        available = 4096;  // nothing yet, or the end of the pipe: a read tells which
    }
    const qsizetype had = outputBuffer.size();
    outputBuffer.resize(had + qMin(available, OutputPiece));
    ssize_t n = 0;
    do {
        n = ::read(outputRead, outputBuffer.data() + had,
                   static_cast<size_t>(outputBuffer.size() - had));
    } while (n < 0 && errno == EINTR);
    outputBuffer.resize(had + (n > 0 ? n : 0));
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
        outputEnded = true;
        outputNotifier->setEnabled(false);
    }
    return n > 0;
}

void KelvoProcess::setDirectOutput(const std::function<qint64(int, qint64)>& sink) {
    directOutput = sink;
}

void KelvoProcess::outputReady() {
    // Output of a running tool may go on without passing through this process's memory.
    if (directOutput && kelvoState == Running && outputBuffer.isEmpty() && outputRead >= 0 &&
        !outputEnded) {
        int available = 0;
        if (ioctl(outputRead, FIONREAD, &available) == 0 && available > 0 &&
            directOutput(outputRead, qMin(available, OutputPiece)) >= 0) {
            return;
        }
    }
    if (readOutput()) {
        if (kelvoState == WaitingForStart) {
            outputAppendInitial();
        } else if (kelvoState == Running) {
            outputAppend();
        } else {
            clearOutput();
        }
    }
}

void KelvoProcess::setOutputPaused(bool paused) {
    outputPaused = paused;
    if (outputNotifier != nullptr && !outputEnded) {
        outputNotifier->setEnabled(!paused);
    }
}

void KelvoProcess::setLimits(qint64 memoryBytes, qint64 fileBytes) {
    childSetup.memoryLimit = memoryBytes;
    childSetup.fileLimit = fileBytes;
    applyChildSetup();
}

void KelvoProcess::applyChildSetup() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    static_cast<ToolProcess*>(process)->setup = childSetup;
#else
    process->setChildProcessModifier([setup = childSetup] { prepareChild(setup); });
#endif
}

void KelvoProcess::setSandboxed(bool confined) {
    sandboxed = confined;
}

void KelvoProcess::noteStarted() {
    runGroup = static_cast<pid_t>(process->processId());
}

void KelvoProcess::signalRun(int signalNumber, const QString& sender) {
    if (runGroup <= 0) {
        return;
    }
    // Not reaped yet while it runs, so the number is still the tool's.
    const bool running = process->state() != QProcess::NotRunning;
    if (running) {
        signalsSent.insert(signalNumber, sender);
    }
    const pid_t first = running ? static_cast<pid_t>(process->processId()) : 0;
    RunProcesses(runGroup, sandboxed)
        .signalAll(signalNumber, sandboxed && signalNumber != SIGKILL ? first : 0);
    if (running && first > 0 && !sandboxed) {
        ::kill(first, signalNumber);  // also a tool that has left its group
    }
}

qint64 KelvoProcess::toolPid() const {
    return process->processId();
}

QString KelvoProcess::endText() const {
    const int signalNumber = endSignal();
    if (signalNumber > 0) {
        const auto sender = signalsSent.constFind(signalNumber);
        return QStringLiteral("ended by %1, %2")
            .arg(signalText(signalNumber),
                 sender != signalsSent.cend()
                     ? QStringLiteral("sent by the server (%1)").arg(*sender)
                     : QStringLiteral("not sent by the server"));
    }
    if (process->exitStatus() == QProcess::CrashExit) {
        return QStringLiteral("crashed");
    }
    return QStringLiteral("exit code %1").arg(process->exitCode());
}

void KelvoProcess::setSignalInExitCode(bool carries) {
    signalInExitCode = carries;
}

int KelvoProcess::endSignal() const {
    // For a run ended by a signal, QProcess gives the signal's number as the exit code.
    if (process->exitStatus() == QProcess::CrashExit) {
        return process->exitCode();
    }
    const int code = process->exitCode();
    return signalInExitCode && code > 128 && code < 128 + NSIG ? code - 128 : 0;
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
    closeOutput();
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

void KelvoProcess::outputAppendInitial() {
    if (kelvoState != WaitingForStart) {
        return;
    }
    // One line, as a line read gives it: up to the first line end, or all that came when
    // none did.
    const qsizetype end = outputBuffer.indexOf('\n');
    const QByteArray first = end < 0 ? outputBuffer : outputBuffer.left(end + 1);
    outputBuffer.remove(0, first.size());
    const QString line = QString::fromLatin1(upToNul(first)).trimmed();
    if (line != QString::fromLatin1(KELVO_START)) {
        kelvoState = WrongStart;
        // Nothing is forwarded from now on; the output is still read, so the tool can go on
        // to its end.
        clearOutput();
        return;
    }
    kelvoState = Running;
    // Output that came in the same read as the start line gets no notification of its own.
    if (!outputBuffer.isEmpty()) {
        outputAppend();
    }
}

void KelvoProcess::outputAppend() {
    clearOutput();
}

void KelvoProcess::kelvoFinished() {
    // Output still in the pipe when the tool ends would be dropped by exit(): hand it on
    // first. The pipe holds at most its capacity, unless something the tool left behind
    // goes on writing; a bound stops there.
    for (int piece = 0; piece < 4 && readOutput(); ++piece) {
        if (kelvoState == WaitingForStart) {
            outputAppendInitial();
        }
        if (kelvoState == Running && !outputBuffer.isEmpty()) {
            outputAppend();
        }
        clearOutput();
    }
    emit finished();
}
}  // namespace kelvoserver
