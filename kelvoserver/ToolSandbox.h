#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvoserver {

// The confinement of a batch run (--isolate) through bubblewrap: the system read-only, the
// tool and its resource file readable, the run's own working directory read-write as its
// current directory, a private /tmp, none of the other working directories, only the basic
// devices, a pid namespace of its own with its own /proc (the server and the other runs are
// neither seen nor reached, and whatever the run started ends with its first process), no
// network unless asked for, a clean environment, and the run ends with the server.
class ToolSandbox {
  public:
    struct Confinement {
        // Empty: the run gets no writable directory and starts in "/".
        QString workDir;
        // Where every connection's working directory is made: hidden whole.
        QString workDirsRoot;
        QString tool;
        QString resource;
        qint64 tmpSize = 0;    // bytes of each private /tmp; 0: the system's default
        bool network = false;  // the run keeps the server's network
    };

    // The bubblewrap program found on PATH; empty when there is none.
    static QString program();
    // bubblewrap's arguments up to and including "--", after which the tool's command line
    // follows.
    static QStringList arguments(const Confinement& confinement);
    // The environment of a confined run: PATH, LANG, LC_* and TMPDIR of the server's, HOME
    // as the working directory, and the variables named in `passOn`; nothing else of the
    // server's (bubblewrap passes it on as it gets it).
    static QProcessEnvironment environment(const QString& workDir, const QStringList& passOn);
    // Whether bubblewrap runs here with these arguments; the reason when it does not.
    static bool probe(const Confinement& confinement, QString& why);
};

}  // namespace kelvoserver
