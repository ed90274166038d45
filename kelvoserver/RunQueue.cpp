#include "RunQueue.h"

#include "ClientOutput.h"
#include "CommandInterrupt.h"
#include "ConnectionLimits.h"
#include "KelvoLog.h"
#include "KelvoService.h"
#include "RunProcesses.h"
#include "RunSlots.h"
#include "ServerKelvoProcess.h"
#include "ServiceRegistry.h"
#include "WorkingDirectory.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QDir>
#include <QMetaObject>
#include <QTcpSocket>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvoserver {

using KelvoServerProtocols::upToNul;

namespace {

// How often the processes a run left at its end are looked for until they are gone.
constexpr int LeftoverPollMs = 50;

}  // namespace

RunQueue::RunQueue(QTcpSocket& socket, ClientOutput& output, const ConnectionLimits& limits,
                   const std::shared_ptr<WorkingDirectory>& workDir, const QString& peerName,
                   const QString& kelvoProgram, const QString& resourcePath)
    : socket(socket),
      output(output),
      limits(limits),
      workDir(workDir),
      peer(peerName),
      kelvoProgram(kelvoProgram),
      resourcePath(resourcePath) {
    limitTimer.setSingleShot(true);
    killTimer.setSingleShot(true);
    // A limit fires no earlier than its value (a coarse timer may fire 5 % early).
    limitTimer.setTimerType(Qt::PreciseTimer);
    killTimer.setTimerType(Qt::PreciseTimer);
    leftoverTimer.setInterval(LeftoverPollMs);
    connect(&limitTimer, &QTimer::timeout, this, &RunQueue::timeLimitReached);
    connect(
        &killTimer, &QTimer::timeout, this, [this] {
            if (!runActive) {
                return;
            }
            qCInfo(logRun).noquote()
                << QStringLiteral("run for %1 still goes %2 ms after SIGTERM: SIGKILL to pid %3")
                       .arg(peer)
                       .arg(KelvoService::killGraceMs)
                       .arg(runPid);
            signalProcesses(SIGKILL, killSender);
        });
    connect(&leftoverTimer, &QTimer::timeout, this, &RunQueue::checkLeftovers);
}

RunQueue::~RunQueue() {
    if (waitingForSlot) {
        RunSlots::instance().withdraw(this);
    }
    delete process;
    // Nothing of a run outlives its connection.
    if (runActive && runPid > 0) {
        RunProcesses(static_cast<pid_t>(runPid), runIsolated).signalAll(SIGKILL);
    }
    releaseSlot();
}

bool RunQueue::request(const QByteArray& script) {
    // One run at a time: a script that comes during a run waits its turn, up to a bound, so
    // that a client cannot pile scripts up in the server's memory.
    if (busy() && !limits.mayWait(pending.size())) {
        pending.clear();
        return false;
    }
    pending.append(script);
    emit changed();
    startNext();
    return true;
}

void RunQueue::startNext() {
    if (runActive || waitingForSlot) {
        return;
    }
    if (pending.isEmpty()) {
        emit changed();
        return;
    }
    RunSlots& runSlots = RunSlots::instance();
    const bool free = runSlots.take(this, [this] {
        QMetaObject::invokeMethod(this, &RunQueue::slotGranted, Qt::QueuedConnection);
    });
    if (!free) {
        waitingForSlot = true;
        qCInfo(logRun).noquote()
            << QStringLiteral("run for %1 waits for its turn: %2 runs at once at most, %3 waiting")
                   .arg(peer)
                   .arg(runSlots.limit())
                   .arg(runSlots.waiting());
        return;
    }
    holdsSlot = true;
    start(pending.takeFirst());
}

void RunQueue::slotGranted() {
    if (!waitingForSlot || !RunSlots::instance().confirm(this)) {
        return;
    }
    waitingForSlot = false;
    holdsSlot = true;
    if (pending.isEmpty()) {
        releaseSlot();
        emit changed();
        return;
    }
    start(pending.takeFirst());
}

void RunQueue::releaseSlot() {
    if (holdsSlot) {
        holdsSlot = false;
        RunSlots::instance().release();
    }
}

void RunQueue::start(const QByteArray& script) {
    if (process != nullptr) {
        process->deleteLater();
    }
    const ConnectionPolicy& policy = limits.policy();
    auto* run = new ServerKelvoProcess(kelvoProgram, resourcePath);
    process = run;
    runDir = workDir;
    if (runDir) {
        run->setWorkingDirectory(runDir->path());
    }
    run->setLimits(policy.runMemoryLimit, policy.runFileLimit);
    if (policy.isolate) {
        run->setIsolated(policy.sandboxProgram, QDir::tempPath(), policy.toolEnvironment,
                         policy.runTmpSize, policy.toolNetwork);
    }
    connect(run, &KelvoProcess::finished, this, &RunQueue::finished);
    connect(run, &ServerKelvoProcess::message, this, &RunQueue::message);
    run->setDirectOutput([this](int pipe, qint64 count) { return spliceOutput(pipe, count); });
    runActive = true;
    emit changed();
    if (ServiceRegistry::instance().runsStopped()) {
        qCInfo(logRun).noquote() << peer << "run not started: the server is ending";
    } else if (run->start()) {
        runClock.start();
        runBytesOut = 0;
        runPid = run->toolPid();
        runIsolated = policy.isolate;
        qCInfo(logRun).noquote() << "run started for" << peer << "pid" << runPid;
        if (policy.runTimeLimitSeconds > 0) {
            limitTimer.start(policy.runTimeLimitSeconds * 1000);
        }
        // The run may already have ended inside these writes; `run` stays valid until the
        // event loop deletes it.
        QString text = QString::fromLatin1(upToNul(script));
        // The quit command must be a line of its own, also after a last line without a line
        // end or one ending in a lone carriage return.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
            text.append(QLatin1Char('\n'));
        }
        run->sendAnswer(text);
        run->quit();
        return;
    } else if (policy.isolate && policy.sandboxProgram.isEmpty()) {
        qCWarning(logRun).noquote()
            << "tool cannot start for" << peer << "- bubblewrap (bwrap) is not on PATH";
    } else {
        qCWarning(logRun).noquote()
            << "tool cannot start for" << peer << kelvoProgram << run->errorText();
    }
    // A tool that did not start never reports an end of its own.
    disconnect(run, nullptr, this, nullptr);
    sendFinished();
    endRun();
}

void RunQueue::timeLimitReached() {
    if (!runActive || process == nullptr) {
        return;
    }
    qCInfo(logRun).noquote()
        << QStringLiteral("limit reached for %1: run time limit of %2 s; SIGTERM to pid %3")
               .arg(peer)
               .arg(limits.policy().runTimeLimitSeconds)
               .arg(runPid);
    killSender = QStringLiteral("run time limit");
    process->signalRun(SIGTERM, killSender);
    killTimer.start(KelvoService::killGraceMs);
}

void RunQueue::finished() {
    ServerKelvoProcess* run = process;
    if (run == nullptr || !runActive) {
        return;
    }
    run->exit();
    limitTimer.stop();
    const ConnectionPolicy& policy = limits.policy();
    if (policy.runFileLimit > 0 && run->endSignal() == SIGXFSZ) {
        qCInfo(logRun).noquote() << QStringLiteral(
                                        "limit reached for %1: run file limit of %2 bytes")
                                        .arg(peer)
                                        .arg(policy.runFileLimit);
    }
    qCInfo(logRun).noquote() << QStringLiteral("run ended for %1: pid %2, %3, %4 s, %5 bytes out")
                                    .arg(peer)
                                    .arg(runPid)
                                    .arg(run->endText())
                                    .arg(runClock.elapsed() / 1000.0, 0, 'f', 3)
                                    .arg(runBytesOut);
    // The object is still delivering this notification: release it from the event loop.
    run->deleteLater();
    process = nullptr;
    sendFinished();
    checkLeftovers();
}

void RunQueue::checkLeftovers() {
    // The run is over once nothing it started is left: what outlived its first process gets
    // SIGTERM, and SIGKILL after the grace (the grace of a time limit or a drain goes on).
    const int left =
        runPid > 0
            ? static_cast<int>(RunProcesses(static_cast<pid_t>(runPid), runIsolated).alive().size())
            : 0;
    if (left == 0) {
        leftoverTimer.stop();
        killTimer.stop();
        leftoverDeadline.invalidate();
        endRun();
        return;
    }
    if (!leftoverTimer.isActive()) {
        qCInfo(logRun).noquote() << QStringLiteral(
                                        "run for %1 left %2 process(es) at its end: SIGTERM")
                                        .arg(peer)
                                        .arg(left);
        if (!killTimer.isActive()) {
            killSender = QStringLiteral("end of its run");
            RunProcesses(static_cast<pid_t>(runPid), runIsolated).signalAll(SIGTERM);
            killTimer.start(KelvoService::killGraceMs);
        }
        leftoverDeadline.start();
        leftoverTimer.start();
    } else if (!killTimer.isActive() &&
               leftoverDeadline.elapsed() > 3 * KelvoService::killGraceMs) {
        // Beyond SIGKILL's reach (a process stuck in the kernel): the run is given up.
        qCWarning(logRun).noquote()
            << QStringLiteral("run for %1: %2 process(es) still there after SIGKILL")
                   .arg(peer)
                   .arg(left);
        leftoverTimer.stop();
        leftoverDeadline.invalidate();
        endRun();
    }
}

void RunQueue::signalProcesses(int signalNumber, const QString& why) {
    if (process != nullptr) {
        process->signalRun(signalNumber, why);
    } else if (runPid > 0) {
        RunProcesses(static_cast<pid_t>(runPid), runIsolated).signalAll(signalNumber);
    }
}

void RunQueue::interrupt(const QByteArray& text) {
    if (process == nullptr) {
        return;
    }
    process->interrupt(new CommandInterrupt(QString::fromLatin1(upToNul(text + '\n'))));
}

void RunQueue::message(QByteArray bytes) {
    if (socket.state() != QAbstractSocket::ConnectedState) {
        return;
    }
    runBytesOut += bytes.size();
    output.sendRunMessage(
        ClientOutput::head(static_cast<char>(KelvoServerProtocols::Output), bytes.size()),
        bytes.constData(), bytes.size());
    // Back-pressure: while the client has not taken the last piece, the tool waits on its
    // pipe instead of the server holding its output.
    if (process != nullptr && (socket.bytesToWrite() > 0 || output.holding())) {
        process->setOutputPaused(true);
    }
}

qint64 RunQueue::spliceOutput(int pipe, qint64 count) {
    // Only straight onto the wire: nothing of ours may be waiting before it.
    if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesToWrite() > 0 ||
        output.holding() || process == nullptr) {
        return -1;
    }
    runBytesOut += count;
    output.sendHead(static_cast<char>(KelvoServerProtocols::Output), count);
    qint64 left = count;
    const int to = static_cast<int>(socket.socketDescriptor());
    while (left > 0 && socket.bytesToWrite() == 0) {
        const ssize_t n = ::splice(pipe, nullptr, to, nullptr, static_cast<size_t>(left),
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the socket is full (or gone, which its own write then finds)
        }
    }
    if (left > 0) {
        // The rest of the message waits in the socket's buffer; the pipe holds it, so the
        // reads return it whole.
        QByteArray rest(left, Qt::Uninitialized);
        qint64 got = 0;
        while (got < left) {
            const ssize_t n = ::read(pipe, rest.data() + got, static_cast<size_t>(left - got));
            if (n > 0) {
                got += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Cannot happen with the bytes counted in the pipe; keep the framing whole.
                std::fill(rest.begin() + got, rest.end(), '\n');
                break;
            }
        }
        output.send(rest.constData(), rest.size());
    }
    // Back-pressure, as for output handed on through memory.
    if (socket.bytesToWrite() > 0) {
        process->setOutputPaused(true);
    }
    return count;
}

void RunQueue::sendFinished() {
    if (socket.state() == QAbstractSocket::ConnectedState) {
        output.sendRunMessage(QByteArray(1, static_cast<char>(KelvoServerProtocols::Finished)));
    }
}

void RunQueue::endRun() {
    runActive = false;
    runPid = 0;
    if (runDir && !limits.withinQuota(runDir->allocatedBytes())) {
        qCInfo(logConnection).noquote()
            << QStringLiteral(
                   "limit reached for %1: the run left %2 bytes in its working directory, above "
                   "the quota of %3 bytes")
                   .arg(peer)
                   .arg(runDir->allocatedBytes())
                   .arg(limits.policy().workdirQuota);
    }
    runDir.reset();
    releaseSlot();
    if (!pending.isEmpty()) {
        // Started from the event loop, not from inside the ended process's notification.
        QMetaObject::invokeMethod(this, &RunQueue::startNext, Qt::QueuedConnection);
    }
    emit changed();
}

bool RunQueue::busy() const {
    return runActive || waitingForSlot || !pending.isEmpty();
}

void RunQueue::clientGone() {
    // Runs not yet started have nobody left to report to.
    pending.clear();
    if (waitingForSlot) {
        waitingForSlot = false;
        RunSlots::instance().withdraw(this);
    }
    // Nobody can send the running tool anything more: a tool that still waits for input
    // (interrupts, or a script that reads more than it was given) would otherwise never
    // end, and hold this connection's thread and process for ever.
    if (runActive && process != nullptr) {
        process->closeInput();
        // Its output is dropped from now on; a paused tool would wait for ever.
        process->setOutputPaused(false);
    }
    emit changed();
}

void RunQueue::outputTaken() {
    if (process != nullptr) {
        process->setOutputPaused(false);
    }
}

void RunQueue::signalRun(int signalNumber, const QString& why) {
    pending.clear();
    if (waitingForSlot) {
        waitingForSlot = false;
        RunSlots::instance().withdraw(this);
    }
    if (runActive) {
        if (signalNumber == SIGTERM && !killTimer.isActive()) {
            killSender = why;
        }
        signalProcesses(signalNumber, why);
    }
    emit changed();
}

}  // namespace kelvoserver
