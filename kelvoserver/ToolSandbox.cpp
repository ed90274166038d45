#include "ToolSandbox.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kelvoserver {

QString ToolSandbox::program() {
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

QStringList ToolSandbox::arguments(const Confinement& confinement) {
    const QString size = QString::number(confinement.tmpSize);
    QStringList args{QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                     QStringLiteral("--dev"), QStringLiteral("/dev")};
    // A tmpfs is memory of the host: each is bounded when a size is given, /dev/shm too.
    const auto tmpfs = [&](const QString& at) {
        if (confinement.tmpSize > 0) {
            args << QStringLiteral("--size") << size;
        }
        args << QStringLiteral("--tmpfs") << at;
    };
    if (confinement.tmpSize > 0) {
        tmpfs(QStringLiteral("/dev/shm"));
    }
    // A /proc of the run's pid namespace: it shows the run's processes only.
    args << QStringLiteral("--proc") << QStringLiteral("/proc");
    // A temporary directory of its own where the tool looks for one (the server's TMPDIR,
    // which it inherits), and nothing of the other runs' directories.
    const QString temp = QDir::cleanPath(QDir::tempPath());
    const QString root = QDir::cleanPath(confinement.workDirsRoot);
    QStringList hidden;
    for (const QString& dir : {temp, root}) {
        if (dir != QStringLiteral("/") && !hidden.contains(dir)) {
            hidden << dir;
            tmpfs(dir);
        }
    }
    // Readable even when they lie below a hidden directory; "-try": a missing one is the
    // tool's to report, as without the sandbox.
    for (const QString& path : {confinement.tool, confinement.resource}) {
        if (!path.isEmpty()) {
            args << QStringLiteral("--ro-bind-try") << path << path;
        }
    }
    if (confinement.workDir.isEmpty()) {
        args << QStringLiteral("--chdir") << QStringLiteral("/");
    } else {
        args << QStringLiteral("--bind") << confinement.workDir << confinement.workDir
             << QStringLiteral("--chdir") << confinement.workDir;
    }
    args << QStringLiteral("--unshare-ipc") << QStringLiteral("--unshare-pid");
    if (!confinement.network) {
        args << QStringLiteral("--unshare-net");
    }
    args << QStringLiteral("--die-with-parent") << QStringLiteral("--");
    return args;
}

QProcessEnvironment ToolSandbox::environment(const QString& workDir, const QStringList& passOn) {
    const QProcessEnvironment server = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment run;
    run.insert(
        QStringLiteral("PATH"),
        server.value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")));
    run.insert(QStringLiteral("HOME"), workDir.isEmpty() ? QStringLiteral("/") : workDir);
    for (const QString& name : server.keys()) {
        if (name == QStringLiteral("LANG") || name.startsWith(QStringLiteral("LC_")) ||
            name == QStringLiteral("TMPDIR") || passOn.contains(name)) {
            run.insert(name, server.value(name));
        }
    }
    return run;
}

bool ToolSandbox::probe(const Confinement& confinement, QString& why) {
    const QString bwrap = program();
    if (bwrap.isEmpty()) {
        why = QStringLiteral("bubblewrap (bwrap) is not on PATH");
        return false;
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setProcessEnvironment(environment(QString(), {}));
    QStringList args = arguments(confinement);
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
