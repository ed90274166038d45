#include "ServerKelvoProcess.h"

#include "ToolSandbox.h"

#include <QStringList>

namespace kelvoserver {

ServerKelvoProcess::ServerKelvoProcess(const QString& programPath, const QString& resourcePath)
    : KelvoProcess(programPath), resourcePath(resourcePath) {}

ServerKelvoProcess::~ServerKelvoProcess() = default;

void ServerKelvoProcess::setIsolated(const QString& program, const QString& root,
                                     const QStringList& variables, qint64 tmpBytes,
                                     bool keepNetwork) {
    isolated = true;
    sandboxProgram = program;
    workDirsRoot = root;
    passOn = variables;
    tmpSize = tmpBytes;
    network = keepNetwork;
    setSignalInExitCode(true);
    setSandboxed(true);
}

bool ServerKelvoProcess::start() {
    if ((isolated && sandboxProgram.isEmpty()) || !prepareOutput()) {
        return false;
    }
    const QStringList toolArgs{QStringLiteral("-x"), QStringLiteral("-r=") + resourcePath};
    if (!isolated) {
        process->start(programPath, toolArgs, QIODevice::ReadWrite);
    } else {
        ToolSandbox::Confinement confinement;
        confinement.workDir = process->workingDirectory();
        confinement.workDirsRoot = workDirsRoot;
        confinement.tool = programPath;
        confinement.resource = resourcePath;
        confinement.tmpSize = tmpSize;
        confinement.network = network;
        process->setProcessEnvironment(ToolSandbox::environment(confinement.workDir, passOn));
        process->start(sandboxProgram,
                       ToolSandbox::arguments(confinement) + QStringList{programPath} + toolArgs,
                       QIODevice::ReadWrite);
    }
    const bool started = process->waitForStarted(5000);
    outputStarted();
    if (started) {
        noteStarted();
    }
    return started;
}

void ServerKelvoProcess::outputAppend() {
    emit message(output());
    // The buffer is used again for the next piece, rather than freed and allocated again.
    clearOutput();
}

}  // namespace kelvoserver
