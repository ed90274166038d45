#include "ServerKelvoProcess.h"

#include <QStringList>

namespace kelvoserver {

ServerKelvoProcess::ServerKelvoProcess(const QString& programPath, const QString& resourcePath)
    : KelvoProcess(programPath), resourcePath(resourcePath) {}

ServerKelvoProcess::~ServerKelvoProcess() = default;

bool ServerKelvoProcess::start() {
    if (!prepareOutput()) {
        return false;
    }
    process->start(programPath, {QStringLiteral("-x"), QStringLiteral("-r=") + resourcePath},
                   QIODevice::ReadWrite);
    const bool started = process->waitForStarted(5000);
    outputStarted();
    return started;
}

void ServerKelvoProcess::outputAppend() {
    emit message(output());
    // The buffer is used again for the next piece, rather than freed and allocated again.
    clearOutput();
}

}  // namespace kelvoserver
