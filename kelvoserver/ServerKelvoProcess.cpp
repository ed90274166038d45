/*
 * Launches the batch tool, directly or as the command of the sandbox program, and emits its output
 * piece by piece. setIsolated has to come before start, which picks the command line from the
 * fields it sets.
 */
#include "ServerKelvoProcess.h"

#include "ToolSandbox.h"

#include <QStringList>

namespace kelvoserver {

ServerKelvoProcess::ServerKelvoProcess(const QString& programPath, const QString& resourcePath)
    : KelvoProcess(programPath), resourcePath(resourcePath) {}

ServerKelvoProcess::~ServerKelvoProcess() = default;

void ServerKelvoProcess::setIsolated(const QString& program, const QString& root) {
    isolated = true;
    sandboxProgram = program;
    workDirsRoot = root;
    setSignalInExitCode(true);
}

bool ServerKelvoProcess::start() {
    if ((isolated && sandboxProgram.isEmpty()) || !prepareOutput()) {
        return false;
    }
    const QStringList toolArgs{QStringLiteral("-x"), QStringLiteral("-r=") + resourcePath};
    if (!isolated) {
        process->start(programPath, toolArgs, QIODevice::ReadWrite);
    } else {
        // The sandbox's own arguments come first, then the tool's path and arguments as the
        // command to run inside. The process's working directory must be set by now, since it is
        // read here.
        process->start(sandboxProgram,
                       ToolSandbox::arguments(process->workingDirectory(), workDirsRoot,
                                              programPath, resourcePath) +
                           QStringList{programPath} + toolArgs,
                       QIODevice::ReadWrite);
    }
    const bool started = process->waitForStarted(5000);
    // Called whether or not the tool came up; the result of the wait is kept for the caller.
    outputStarted();
    return started;
}

void ServerKelvoProcess::outputAppend() {
    emit message(output());
    // The buffer is used again for the next piece, rather than freed and allocated again.
    clearOutput();
}

}  // namespace kelvoserver
