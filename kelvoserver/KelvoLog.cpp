/*
 * Gives the server's log categories a warning threshold and installs a Qt message handler that
 * stamps their lines, passing other messages to the handler it replaced.
 */
#include "KelvoLog.h"

#include <QDateTime>
#include <QHostAddress>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvoserver {

Q_LOGGING_CATEGORY(logConnection, "kelvoserver.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(logRun, "kelvoserver.run", QtWarningMsg)
Q_LOGGING_CATEGORY(logDispatcher, "kelvoserver.dispatcher", QtWarningMsg)
Q_LOGGING_CATEGORY(logService, "kelvoserver.service", QtWarningMsg)

namespace {

QtMessageHandler plainHandler = nullptr;

void stampedHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // 12 is the length of the prefix with its dot, so "kelvoserver.run" matches and "default" does
    // not. The null test comes first because strncmp must not get a null pointer.
    if (context.category == nullptr || std::strncmp(context.category, "kelvoserver.", 12) != 0) {
        plainHandler(type, context, text);
        return;
    }
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            ' ' + qFormatLogMessage(type, context, text).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

void installLogFormat() {
    if (std::getenv("JOURNAL_STREAM") == nullptr) {
        // To be called once: a second call would make stampedHandler its own fallback, and
        // messages of other categories would recurse without end.
        plainHandler = qInstallMessageHandler(stampedHandler);
    }
}

QString endpointText(const QHostAddress& address, quint16 port) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    const QString host = isIpv4 ? QHostAddress(ipv4).toString()
                                : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

}  // namespace kelvoserver
