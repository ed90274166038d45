/*
 * Starts the server: reads the settings, prepares logging, the descriptor limit and the stop
 * signals, then configures the server, listens and enters the event loop. Usage and configuration
 * check end the program before any of that preparation. Stop signals and the end of registration
 * both reach the lifecycle object, which is connected last, just before the loop starts.
 */
#include "ConfigurationCheck.h"
#include "DescriptorLimit.h"
#include "KelvoLog.h"
#include "KelvoServer.h"
#include "KelvoService.h"
#include "RunSlots.h"
#include "ServerSettings.h"
#include "SignalPipe.h"
#include "ToolSandbox.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>

#include <signal.h>

int main(int argc, char* argv[]) {
    using namespace kelvoserver;
    // Comes first because applicationDirPath() and the socket notifier inside SignalPipe both need
    // an application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Server"));
    QCoreApplication::setOrganizationName(QStringLiteral("ORVANTA"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvanta.example"));

    ServerSettings settings;
    const ServerSettings::Outcome outcome = ServerSettings::read(argc, argv, settings);
    if (outcome == ServerSettings::Outcome::Usage) {
        return 0;
    }
    const QString applicationDir = QCoreApplication::applicationDirPath();
    // The check reports through its own exit code and leaves before the port is opened, so it does
    // not compete for it with a running server.
    if (outcome == ServerSettings::Outcome::Check) {
        return ConfigurationCheck::report(settings, applicationDir, argv[0]);
    }
    installLogFormat();
    if (settings.log) {
        // Below QT_LOGGING_RULES, which still has the last word.
        QLoggingCategory::setFilterRules(QStringLiteral("kelvoserver.*.info=true"));
    }

    // Each connection holds a few descriptors; the usual soft limit of 1024 would cap the
    // server far below what the system allows it.
    const long descriptorLimit = DescriptorLimit::raiseSoftLimit();
    // Before listening, so that a stop request right after start-up already drains.
    SignalPipe stopSignals({SIGTERM, SIGINT});
    if (!stopSignals.ok()) {
        qCWarning(logService) << "SIGTERM and SIGINT cannot be caught: no drain";
    }

    KelvoServer server(settings.hostAddress, settings.coreCount, settings.dispatcher,
                       applicationDir);
    server.setToolPaths(settings.tool, settings.resource);
    server.setAllowed(settings.allow);
    // With isolation asked for but bwrap not found, the program path is empty just as without
    // isolation. The warning further down therefore tests the setting as well as the path.
    const ConnectionPolicy policy =
        settings.connectionPolicy(settings.isolate ? ToolSandbox::program() : QString());
    server.setPolicy(policy);
    RunSlots::instance().setLimit(settings.maxRuns);
    if (!server.listenOn(settings.listen, KelvoServerProtocols::ServerPort)) {
        // A server that cannot serve must not report success (a service manager would
        // never restart it).
        qCCritical(logService).noquote()
            << "cannot listen on port" << KelvoServerProtocols::ServerPort << "-"
            << server.listenError();
        return 1;
    }
    // A positive setting wins; zero or less derives the cap from the descriptor limit reached
    // above.
    server.setMaxConnections(settings.maxConnections > 0
                                 ? settings.maxConnections
                                 : DescriptorLimit::connectionCap(descriptorLimit));

    // Worked out for the log line and the check below only; the server was given the setting
    // itself, possibly empty. With the program in /opt/kelvo the default is /opt/kelvo/kelvo.
    const QString tool = settings.tool.isEmpty()
                             ? applicationDir + QDir::separator() + QStringLiteral("kelvo")
                             : settings.tool;
    qCInfo(logService).noquote()
        << QStringLiteral(
               "listening on port %1; at most %2 connections (open-files limit %3); "
               "batch tool %4")
               .arg(KelvoServerProtocols::ServerPort)
               .arg(server.maxConnections())
               .arg(descriptorLimit)
               .arg(tool);
    // Only a warning: the server still starts and accepts connections.
    if (!QFileInfo(tool).isExecutable()) {
        qCWarning(logService).noquote()
            << "the batch tool" << tool << "is not an executable file: every run ends at once";
    }
    if (settings.isolate && policy.sandboxProgram.isEmpty()) {
        qCWarning(logService)
            << "--isolate: bubblewrap (bwrap) is not on PATH: every run ends at once";
    }

    // Declared after the server and the signal pipe, so it is destroyed before both and never
    // outlives the server it was given.
    KelvoService lifecycle(server, settings.drainLimitSeconds);
    // A signal caught since the pipe was set up waits there as a byte until the event loop reads
    // it, so one that came before this connection still arrives.
    QObject::connect(&stopSignals, &SignalPipe::received, &lifecycle,
                     &KelvoService::signalReceived);
    // Ready once the port listens and the registration is over, however it ended.
    if (server.registrationOver()) {
        // Registration may have ended before this point, and a connection made now would miss a
        // signal already emitted. Hence the state is asked first and the signal is used only when
        // the end is still to come.
        lifecycle.ready();
    } else {
        QObject::connect(&server, &KelvoServer::registrationEnded, &lifecycle,
                         &KelvoService::ready);
    }
    return app.exec();
}
