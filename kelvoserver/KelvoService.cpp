/*
 * Turns the first SIGTERM or SIGINT into a staged shutdown, driven by one phase that only moves
 * forward. Signals, two single-shot timers and the registry's busy count push it on: while runs
 * remain it goes from draining to terminating to killing, and as soon as the count is zero it
 * jumps straight to ending. Idle connections do not hold the drain up; they are closed in end(),
 * which joins the connection threads, clears working directories and leaves the process.
 */
#include "KelvoService.h"

#include "KelvoInstance.h"
#include "KelvoLog.h"
#include "KelvoServer.h"
#include "KelvoSocket.h"
#include "ServiceRegistry.h"

#include <QCoreApplication>
#include <QList>

#include <systemd/sd-daemon.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace kelvoserver {

namespace {

// How long ending connections may take to hand their last bytes to their clients.
constexpr unsigned long threadEndWaitMs = 20000;

const char* signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "a signal";
    }
}

}  // namespace

KelvoService::KelvoService(KelvoServer& server, int drainLimitSeconds, QObject* parent)
    : QObject(parent), server(server), drainLimitSeconds(drainLimitSeconds) {
    limitTimer.setSingleShot(true);
    graceTimer.setSingleShot(true);
    connect(&limitTimer, &QTimer::timeout, this, [this] { terminateTools("drain limit reached"); });
    connect(&graceTimer, &QTimer::timeout, this, &KelvoService::killTools);
    // Queued, so the handler runs from this object's event loop and never inside the code that
    // reports the change.
    connect(&ServiceRegistry::instance(), &ServiceRegistry::busyChanged, this,
            &KelvoService::runsChanged, Qt::QueuedConnection);
}

void KelvoService::ready() {
    if (readyTold) {
        return;
    }
    readyTold = true;
    // The 0 keeps the notification socket's variable in the environment, which the later
    // STOPPING=1 needs.
    sd_notify(0, "READY=1");
}

// Only the first two signals have an effect; a third does not shorten the grace period.
void KelvoService::signalReceived(int signalNumber) {
    switch (phase) {
        case Phase::Serving:
            startDrain(signalNumber);
            break;
        case Phase::Draining:
            qCInfo(logService).noquote()
                << "second signal" << signalName(signalNumber) << "ends the drain now";
            terminateTools("second signal");
            break;
        default:
            break;  // already ending
    }
}

void KelvoService::startDrain(int signalNumber) {
    phase = Phase::Draining;
    drainClock.start();
    sd_notify(0, "STOPPING=1");
    server.stopListening();
    const int busy = ServiceRegistry::instance().busyConnections();
    qCInfo(logService).noquote() << QStringLiteral(
                                        "drain started by %1: no longer listening; open "
                                        "connections %2, with runs %3; limit %4 s")
                                        .arg(QString::fromLatin1(signalName(signalNumber)))
                                        .arg(server.openConnections())
                                        .arg(busy)
                                        .arg(drainLimitSeconds);
    limitTimer.start(drainLimitSeconds * 1000);
    // Called directly because no change is reported when nothing is running. It comes after the
    // timer start, so that end() can stop the timer.
    runsChanged();
}

void KelvoService::runsChanged() {
    if (phase == Phase::Serving || phase == Phase::Ending) {
        return;
    }
    if (ServiceRegistry::instance().busyConnections() == 0) {
        end();
    }
}

void KelvoService::terminateTools(const char* why) {
    phase = Phase::Terminating;
    // After a second signal this timer is still running; firing later, it would restart the grace
    // period.
    limitTimer.stop();
    ServiceRegistry& registry = ServiceRegistry::instance();
    // Comes before the signals, so that no new tool starts after SIGTERM went round and misses it.
    registry.stopRuns();
    const int busy = registry.busyConnections();
    if (busy > 0) {
        qCInfo(logService).noquote()
            << QStringLiteral("%1: SIGTERM to the tools of %2 connection(s)")
                   .arg(QString::fromLatin1(why))
                   .arg(busy);
    }
    const QString sender = QStringLiteral("drain: %1").arg(QString::fromLatin1(why));
    registry.forEachSocket([sender](KelvoSocket* socket) { socket->signalRun(SIGTERM, sender); });
    graceTimer.start(killGraceMs);
    runsChanged();
}

// With a drain limit of 30 s, SIGTERM goes out at 30 s, SIGKILL at 35 s, and end() is forced at 40
// s.
void KelvoService::killTools() {
    phase = Phase::Killing;
    qCWarning(logService).noquote()
        << QStringLiteral("tools of %1 connection(s) still run after %2 ms: SIGKILL")
               .arg(ServiceRegistry::instance().busyConnections())
               .arg(killGraceMs);
    ServiceRegistry::instance().forEachSocket([](KelvoSocket* socket) {
        socket->signalRun(SIGKILL, QStringLiteral("drain: grace period over"));
    });
    // A killed tool's end still comes through its connection; end() follows it, or this.
    QTimer::singleShot(killGraceMs, this, &KelvoService::end);
}

void KelvoService::end() {
    // The fallback timer set in killTools() is not stopped below, so a second call must do
    // nothing.
    if (phase == Phase::Ending) {
        return;
    }
    phase = Phase::Ending;
    limitTimer.stop();
    graceTimer.stop();
    // Needed when the drain ends without terminateTools(): open connections could still send a
    // script.
    ServiceRegistry::instance().stopRuns();
    // Each connection's thread hands its last bytes to its client and ends; a tool still
    // running goes with its connection.
    const QList<KelvoInstance*> instances = server.findChildren<KelvoInstance*>();
    // All threads are asked to quit before the first wait, so they wind down side by side.
    for (KelvoInstance* instance : instances) {
        instance->quit();
    }
    bool allEnded = true;
    for (KelvoInstance* instance : instances) {
        // wait() stands first so that one failure does not skip the remaining waits. The limit is
        // per thread: three stuck ones take up to 60 s.
        allEnded = instance->wait(threadEndWaitMs) && allEnded;
    }
    removeWorkDirs();
    if (!allEnded) {
        // A thread that does not end cannot be destroyed safely; leave without it.
        qCWarning(logService).noquote()
            << QStringLiteral("drain ended after %1 s with connections that did not end")
                   .arg(drainClock.elapsed() / 1000.0, 0, 'f', 1);
        // _exit() flushes no stdio buffers.
        std::fflush(stderr);
        ::_exit(0);
    }
    qCInfo(logService).noquote() << QStringLiteral("drain ended after %1 s: exit status 0")
                                        .arg(drainClock.elapsed() / 1000.0, 0, 'f', 1);
    QCoreApplication::exit(0);
}

void KelvoService::removeWorkDirs() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    for (const QString& dir : registry.workDirs()) {
        registry.removeWorkDir(dir);
    }
}

}  // namespace kelvoserver
