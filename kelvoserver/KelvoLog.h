#pragma once

#include <QLoggingCategory>
#include <QString>

#include <QtGlobal>

class QHostAddress;

namespace kelvoserver {

// The server's log, one line per event on the error output. Warnings are always shown;
// the events (information) only with --log, so that a server started by hand keeps the
// error output it always had, and per-request detail (debug) only when QT_LOGGING_RULES
// asks for it. QT_LOGGING_RULES overrides --log either way.
Q_DECLARE_LOGGING_CATEGORY(logConnection)
Q_DECLARE_LOGGING_CATEGORY(logRun)
Q_DECLARE_LOGGING_CATEGORY(logDispatcher)
Q_DECLARE_LOGGING_CATEGORY(logService)

// Every line of the categories above begins with an ISO 8601 time stamp (UTC, to the
// millisecond), unless the error output is the journal (JOURNAL_STREAM set), which stamps
// lines itself. Other messages, such as the registration's fatal one, stay as they are.
void installLogFormat();

// "address:port" as an operator reads it: IPv4 peers of the dual-stack socket without
// their IPv6 mapping, IPv6 addresses in brackets.
QString endpointText(const QHostAddress& address, quint16 port);

}  // namespace kelvoserver
