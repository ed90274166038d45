#include "KelvoLog.h"

#include <QHostAddress>

namespace kelvoserver {

Q_LOGGING_CATEGORY(logConnection, "kelvoserver.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(logRun, "kelvoserver.run", QtWarningMsg)
Q_LOGGING_CATEGORY(logDispatcher, "kelvoserver.dispatcher", QtWarningMsg)
Q_LOGGING_CATEGORY(logService, "kelvoserver.service", QtWarningMsg)

QString endpointText(const QHostAddress& address, quint16 port) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    const QString host = isIpv4 ? QHostAddress(ipv4).toString()
                                : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

}  // namespace kelvoserver
