#include "ServerKelvoProcess.h"

#include <QStringList>

namespace kelvoserver {

ServerKelvoProcess::ServerKelvoProcess(const QString& programPath, const QString& resourcePath)
    : KelvoProcess(programPath), resourcePath(resourcePath) {}

ServerKelvoProcess::~ServerKelvoProcess() = default;

bool ServerKelvoProcess::start() {
    process->start(programPath, {QStringLiteral("-x"), QStringLiteral("-r=") + resourcePath},
                   QIODevice::ReadWrite);
    return process->waitForStarted(5000);
}

void ServerKelvoProcess::outputAppend() {
    const QByteArray output = process->readAllStandardOutput();
    emit message(output);
}

}  // namespace kelvoserver
