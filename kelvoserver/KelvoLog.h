#pragma once

#include <QLoggingCategory>
#include <QString>

#include <QtGlobal>

class QHostAddress;

namespace kelvoserver {

// The server's log, one line per event on the error output. Information and above are
// shown by default, per-request detail (debug) only when QT_LOGGING_RULES asks for it.
Q_DECLARE_LOGGING_CATEGORY(logConnection)
Q_DECLARE_LOGGING_CATEGORY(logRun)
Q_DECLARE_LOGGING_CATEGORY(logDispatcher)
Q_DECLARE_LOGGING_CATEGORY(logService)

// "address:port" as an operator reads it: IPv4 peers of the dual-stack socket without
// their IPv6 mapping, IPv6 addresses in brackets.
QString endpointText(const QHostAddress& address, quint16 port);

}  // namespace kelvoserver
