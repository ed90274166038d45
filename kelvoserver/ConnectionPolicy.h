#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvoserver {

// What one connection and its batch runs may take and see; every value at its default
// leaves the connection as it always was.
struct ConnectionPolicy {
    int runTimeLimitSeconds = 0;  // 0: no limit
    qint64 runMemoryLimit = 0;    // bytes of the tool's address space; 0: no limit
    qint64 runFileLimit = 0;      // bytes of the tool's largest file; 0: no limit
    qint64 workdirQuota = 0;      // bytes uploads may put into a working directory; 0: none
    int idleTimeoutSeconds = 0;   // 0: no timeout
    bool isolate = false;         // runs through bubblewrap
    QString sandboxProgram;       // bubblewrap, when isolated
    int maxPendingRuns = 0;       // scripts waiting behind a run; 0: no bound
    QStringList toolEnvironment;  // isolated: variables passed on besides the usual ones
    bool toolNetwork = false;     // isolated: the tool keeps the network
    qint64 runTmpSize = 0;        // isolated: bytes of the run's /tmp; 0: no bound
};

}  // namespace kelvoserver
