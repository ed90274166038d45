#include "DescriptorLimit.h"
#include "KelvoLog.h"
#include "KelvoServer.h"
#include "KelvoServerProtocols.h"
#include "KelvoService.h"
#include "SignalPipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QString>

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void display_help() {
    std::fputs(
        "Usage:\n"
        "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
        "Starts a kelvoserver listening on a given port.\n",
        stdout);
    std::fflush(stdout);
}

// Options of the server's life as a service; empty values keep the defaults, so that an
// environment file can leave a setting empty.
struct service_options {
    QString tool;
    QString resource;
    int max_connections = 0;  // 0: what the open-files limit leaves room for
    int drain_limit_seconds = 600;
};

enum long_option {
    tool_option = 256,
    resource_option,
    max_connections_option,
    drain_limit_option,
    log_option
};

// A whole decimal number from `low` to `high`; false for anything else.
bool parse_count(const char* text, long low, long high, int& value) {
    if (*text == '\0') {
        return true;  // empty: the default stays
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Server"));
    QCoreApplication::setOrganizationName(QStringLiteral("ORVANTA"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvanta.example"));

    static const option long_options[] = {
        {"tool", required_argument, nullptr, tool_option},
        {"resource", required_argument, nullptr, resource_option},
        {"max-connections", required_argument, nullptr, max_connections_option},
        {"drain-limit", required_argument, nullptr, drain_limit_option},
        {"log", no_argument, nullptr, log_option},
        {nullptr, 0, nullptr, 0}};
    QString dispatcher;
    service_options service;
    int option = 0;
    // "+": stop at the first non-option, as POSIX parsing does.
    while ((option = getopt_long(argc, argv, "+hd:", long_options, nullptr)) != -1) {
        bool valid = true;
        switch (option) {
            case 'd':
                dispatcher = QString::fromLocal8Bit(optarg);
                break;
            case tool_option:
                service.tool = QString::fromLocal8Bit(optarg);
                break;
            case resource_option:
                service.resource = QString::fromLocal8Bit(optarg);
                break;
            case max_connections_option:
                valid = parse_count(optarg, 1, 1 << 24, service.max_connections);
                break;
            case drain_limit_option:
                valid = parse_count(optarg, 0, 1 << 20, service.drain_limit_seconds);
                break;
            case log_option:
                // Below QT_LOGGING_RULES, which still has the last word.
                QLoggingCategory::setFilterRules(QStringLiteral("kelvoserver.*.info=true"));
                break;
            default:
                display_help();
                return 0;
        }
        if (!valid) {
            std::fprintf(stderr, "%s: invalid value '%s' for --%s\n", argv[0], optarg,
                         long_options[option - tool_option].name);
            display_help();
            return 0;
        }
    }
    if (argc - optind != 2) {
        display_help();
        return 0;
    }

    // Each connection holds a few descriptors; the usual soft limit of 1024 would cap the
    // server far below what the system allows it.
    const long descriptorLimit = kelvoserver::DescriptorLimit::raiseSoftLimit();
    // Before listening, so that a stop request right after start-up already drains.
    kelvoserver::SignalPipe stopSignals({SIGTERM, SIGINT});
    if (!stopSignals.ok()) {
        qCWarning(kelvoserver::logService) << "SIGTERM and SIGINT cannot be caught: no drain";
    }

    const QString applicationDir = QCoreApplication::applicationDirPath();
    kelvoserver::KelvoServer server(QString::fromLocal8Bit(argv[optind]),
                                    QString::fromLocal8Bit(argv[optind + 1]), dispatcher,
                                    applicationDir);
    server.setToolPaths(service.tool, service.resource);
    if (!server.listen(QHostAddress::Any, kelvoserver::KelvoServerProtocols::ServerPort)) {
        // A server that cannot serve must not report success (a service manager would
        // never restart it).
        qCCritical(kelvoserver::logService).noquote()
            << "cannot listen on port" << kelvoserver::KelvoServerProtocols::ServerPort << "-"
            << server.errorString();
        return 1;
    }
    server.setMaxConnections(service.max_connections > 0
                                 ? service.max_connections
                                 : kelvoserver::DescriptorLimit::connectionCap(descriptorLimit));

    const QString tool = service.tool.isEmpty()
                             ? applicationDir + QDir::separator() + QStringLiteral("kelvo")
                             : service.tool;
    qCInfo(kelvoserver::logService).noquote()
        << QStringLiteral(
               "listening on port %1; at most %2 connections (open-files limit %3); "
               "batch tool %4")
               .arg(kelvoserver::KelvoServerProtocols::ServerPort)
               .arg(server.maxConnections())
               .arg(descriptorLimit)
               .arg(tool);
    if (!QFileInfo(tool).isExecutable()) {
        qCWarning(kelvoserver::logService).noquote()
            << "the batch tool" << tool << "is not an executable file: every run ends at once";
    }

    kelvoserver::KelvoService lifecycle(server, service.drain_limit_seconds);
    QObject::connect(&stopSignals, &kelvoserver::SignalPipe::received, &lifecycle,
                     &kelvoserver::KelvoService::signalReceived);
    lifecycle.ready();
    return app.exec();
}
