#include "KelvoServer.h"
#include "KelvoServerProtocols.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QString>

#include <unistd.h>

#include <cstdio>

namespace {

void display_help() {
    std::fputs(
        "Usage:\n"
        "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
        "Starts a kelvoserver listening on a given port.\n",
        stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvo Server"));
    QCoreApplication::setOrganizationName(QStringLiteral("ORVANTA"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvanta.example"));

    QString dispatcher;
    int option = 0;
    // "+": stop at the first non-option, as POSIX parsing does.
    while ((option = getopt(argc, argv, "+hd:")) != -1) {
        if (option == 'd') {
            dispatcher = QString::fromLocal8Bit(optarg);
        } else {
            display_help();
            return 0;
        }
    }
    if (argc - optind != 2) {
        display_help();
        return 0;
    }

    kelvoserver::KelvoServer server(QString::fromLocal8Bit(argv[optind]),
                                    QString::fromLocal8Bit(argv[optind + 1]), dispatcher,
                                    QCoreApplication::applicationDirPath());
    if (!server.listen(QHostAddress::Any, kelvoserver::KelvoServerProtocols::ServerPort)) {
        return 0;
    }
    return app.exec();
}
