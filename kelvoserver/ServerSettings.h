#pragma once

#include "ConnectionPolicy.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kelvoserver {

// Everything the command line sets, read in one place. An option that is not given keeps
// the server as it always was: every address, everyone, no limit, no sandbox.
struct ServerSettings {
    // What `read` found: start the server, check the settings, or end with status 0 (the
    // usage text, and any complaint, already printed).
    enum class Outcome { Serve, Check, Usage };

    QString hostAddress;
    QString coreCount;
    QString dispatcher;  // empty: no registration

    QString tool;            // empty: "kelvo" beside the server
    QString resource;        // empty: "Provena" two levels above the server
    int maxConnections = 0;  // 0: what the open-files limit leaves room for
    int drainLimitSeconds = 600;
    bool log = false;

    // Empty: every address, IPv4 and IPv6.
    QList<QHostAddress> listen;
    // Empty: everyone may connect.
    QList<QPair<QHostAddress, int>> allow;

    int maxRuns = 0;              // runs at once in the whole server; 0: no limit
    int runTimeLimitSeconds = 0;  // 0: no limit
    qint64 runMemoryLimit = 0;    // bytes of the tool's address space; 0: no limit
    qint64 runFileLimit = 0;      // bytes of the tool's largest file; 0: no limit
    qint64 workdirQuota = 0;      // bytes uploads may put into one working directory; 0: none
    int idleTimeoutSeconds = 0;   // 0: a connection may stay idle for ever
    bool isolate = false;
    // RunKelvo requests a connection may have waiting behind its run; the one beyond closes
    // the connection. 0: no bound.
    int maxPendingRuns = 64;
    // With --isolate: the variables of the server's environment passed on to the tool
    // besides the few every run gets, and whether the tool reaches the network.
    QStringList toolEnvironment;
    bool toolNetwork = false;
    qint64 runTmpSize = 0;  // bytes of an isolated run's /tmp; 0: the quota, or no bound

    // Values that do not parse. The server complains about the first and prints its usage;
    // --check reports each of them.
    QStringList problems;

    // Reads the options and the two positional arguments.
    static Outcome read(int argc, char* argv[], ServerSettings& settings);

    // The size of an isolated run's /tmp: --run-tmp-size, or the quota; 0: no bound.
    qint64 runTmpBytes() const { return runTmpSize > 0 ? runTmpSize : workdirQuota; }

    // What each connection and its runs may take and see; `sandboxProgram` is bubblewrap's
    // path when runs are isolated.
    ConnectionPolicy connectionPolicy(const QString& sandboxProgram) const;
};

}  // namespace kelvoserver
