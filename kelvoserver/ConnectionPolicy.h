#pragma once

#include <QString>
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
};

}  // namespace kelvoserver
