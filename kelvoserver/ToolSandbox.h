#pragma once

#include <QString>
#include <QStringList>

namespace kelvoserver {

// The confinement of a batch run (--isolate) through bubblewrap: the system read-only, the
// tool and its resource file readable, the run's own working directory read-write as its
// current directory, a private /tmp, none of the other working directories, only the basic
// devices, and the run ends with the server.
class ToolSandbox {
  public:
    // The bubblewrap program found on PATH; empty when there is none.
    static QString program();
    // bubblewrap's arguments up to and including "--", after which the tool's command line
    // follows. `workDir` empty: the run gets no writable directory and starts in "/".
    // `workDirsRoot` is where every connection's working directory is made: hidden whole.
    static QStringList arguments(const QString& workDir, const QString& workDirsRoot,
                                 const QString& tool, const QString& resource);
    // Whether bubblewrap runs here with these arguments; the reason when it does not.
    static bool probe(QString& why);
};

}  // namespace kelvoserver
