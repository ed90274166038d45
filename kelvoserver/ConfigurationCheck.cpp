/*
 * Gathers problems with the settings, tool, resource file, core count, dispatcher and sandbox as
 * text lines, then prints them and returns 0 or 1. No finding stops the later tests, so one call
 * reports everything it can.
 */
#include "ConfigurationCheck.h"

#include "ServerSettings.h"
#include "ToolSandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

#include <cstdio>

namespace kelvoserver {

QStringList ConfigurationCheck::problems(const ServerSettings& settings,
                                         const QString& applicationDir) {
    QStringList found = settings.problems;
    // The same paths as a connection derives.
    const QString tool = settings.tool.isEmpty()
                             ? applicationDir + QDir::separator() + QStringLiteral("kelvo")
                             : settings.tool;
    // Two levels up: with /srv/x/bin as the application directory, the default is /srv/Provena.
    QDir above(applicationDir);
    above.cdUp();
    above.cdUp();
    const QString resource = settings.resource.isEmpty()
                                 ? above.absoluteFilePath(QStringLiteral("Provena"))
                                 : settings.resource;
    const QFileInfo toolInfo(tool);
    // A directory can carry the execute bit too, so isExecutable() alone would let one pass.
    if (!toolInfo.isFile() || !toolInfo.isExecutable()) {
        found.append(QStringLiteral("the batch tool %1 is not an executable file").arg(tool));
    }
    const QFileInfo resourceInfo(resource);
    if (!resourceInfo.isFile() || !resourceInfo.isReadable()) {
        found.append(QStringLiteral("the resource file %1 cannot be read").arg(resource));
    }
    // Null means the option was not given; an empty but non-null text goes on to toInt(), fails
    // there and is reported.
    if (!settings.coreCount.isNull()) {
        bool number = false;
        const int cores = settings.coreCount.toInt(&number, 10);
        if (!number || cores < 1 || cores > 255) {
            found.append(QStringLiteral("the core count '%1' is not a number from 1 to 255")
                             .arg(settings.coreCount));
        }
    }
    if (!settings.dispatcher.isEmpty()) {
        // This lookup blocks until the resolver answers, so the check can take as long as name
        // resolution does.
        const QHostInfo host = QHostInfo::fromName(settings.dispatcher);
        if (host.error() != QHostInfo::NoError || host.addresses().isEmpty()) {
            found.append(QStringLiteral("the dispatcher %1 cannot be resolved: %2")
                             .arg(settings.dispatcher, host.errorString()));
        }
    }
    // The probe gets the temporary directory, /tmp size and network choice from these settings, so
    // its answer holds for this configuration only.
    if (settings.isolate) {
        QString why;
        ToolSandbox::Confinement confinement;
        confinement.workDirsRoot = QDir::tempPath();
        confinement.tmpSize = settings.runTmpBytes();
        confinement.network = settings.toolNetwork;
        if (!ToolSandbox::probe(confinement, why)) {
            found.append(QStringLiteral("--isolate: %1").arg(why));
        }
    }
    return found;
}

int ConfigurationCheck::report(const ServerSettings& settings, const QString& applicationDir,
                               const char* program) {
    const QStringList found = problems(settings, applicationDir);
    for (const QString& problem : found) {
        std::fprintf(stderr, "%s: %s\n", program, problem.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    return found.isEmpty() ? 0 : 1;
}

}  // namespace kelvoserver
