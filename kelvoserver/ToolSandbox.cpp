#include "ToolSandbox.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kelvoserver {

QString ToolSandbox::program() {
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

QStringList ToolSandbox::arguments(const QString& workDir, const QString& workDirsRoot,
                                   const QString& tool, const QString& resource) {
    QStringList args{QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                     QStringLiteral("--dev"), QStringLiteral("/dev")};
    // A temporary directory of its own where the tool looks for one (the server's TMPDIR,
    // which it inherits), and nothing of the other runs' directories.
    const QString temp = QDir::cleanPath(QDir::tempPath());
    const QString root = QDir::cleanPath(workDirsRoot);
    for (const QString& hidden : {temp, root}) {
        if (hidden != QStringLiteral("/") && !args.contains(hidden)) {
            args << QStringLiteral("--tmpfs") << hidden;
        }
    }
    // Readable even when they lie below a hidden directory; "-try": a missing one is the
    // tool's to report, as without the sandbox.
    for (const QString& path : {tool, resource}) {
        if (!path.isEmpty()) {
            args << QStringLiteral("--ro-bind-try") << path << path;
        }
    }
    if (workDir.isEmpty()) {
        args << QStringLiteral("--chdir") << QStringLiteral("/");
    } else {
        args << QStringLiteral("--bind") << workDir << workDir << QStringLiteral("--chdir")
             << workDir;
    }
    args << QStringLiteral("--unshare-ipc") << QStringLiteral("--die-with-parent")
         << QStringLiteral("--");
    return args;
}

bool ToolSandbox::probe(QString& why) {
    const QString bwrap = program();
    if (bwrap.isEmpty()) {
        why = QStringLiteral("bubblewrap (bwrap) is not on PATH");
        return false;
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = arguments(QString(), QDir::tempPath(), QString(), QString());
    args << QStringLiteral("true");
    run.start(bwrap, args);
    if (!run.waitForFinished(20000)) {
        why = QStringLiteral("%1 does not run: %2").arg(bwrap, run.errorString());
        run.kill();
        run.waitForFinished(5000);
        return false;
    }
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        why = QStringLiteral("%1 cannot confine a run: %2")
                  .arg(bwrap, QString::fromLocal8Bit(run.readAll()).trimmed());
        return false;
    }
    return true;
}

}  // namespace kelvoserver
