#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kelvoserver {

class KelvoServer;

// The server's life as a service: tells the service manager when it is ready and when it
// stops, and turns SIGTERM or SIGINT into a drain. A drain stops listening, lets the open
// connections go on and the runs in progress end; once none is left, or at the drain
// limit, or at a second signal, the remaining tools get SIGTERM, then SIGKILL after a
// grace period, the connections are ended, every working directory left is removed and
// the event loop ends with status 0.
class KelvoService : public QObject {
    Q_OBJECT
  public:
    KelvoService(KelvoServer& server, int drainLimitSeconds, QObject* parent = nullptr);

    // Time a tool has between SIGTERM and SIGKILL.
    static constexpr int killGraceMs = 5000;

  public slots:
    // The server listens and its registration is over: the service manager may consider
    // it started. Told once.
    void ready();
    void signalReceived(int signalNumber);

  private:
    enum class Phase { Serving, Draining, Terminating, Killing, Ending };

    void startDrain(int signalNumber);
    void runsChanged();
    void terminateTools(const char* why);
    void killTools();
    void end();
    void removeWorkDirs();

    KelvoServer& server;
    int drainLimitSeconds;
    Phase phase = Phase::Serving;
    bool readyTold = false;
    QTimer limitTimer;
    QTimer graceTimer;
    QElapsedTimer drainClock;
};

}  // namespace kelvoserver
