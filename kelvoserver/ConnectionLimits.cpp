/*
 * Answers limit questions from a stored policy and runs a single-shot timer whose timeout emits
 * idle(). A value of zero or less turns its limit off.
 */
#include "ConnectionLimits.h"

namespace kelvoserver {

ConnectionLimits::ConnectionLimits(QObject* parent) : QObject(parent) {
    idleTimer.setSingleShot(true);
    connect(&idleTimer, &QTimer::timeout, this, &ConnectionLimits::idle);
}

void ConnectionLimits::setPolicy(const ConnectionPolicy& policy) {
    connectionPolicy = policy;
}

void ConnectionLimits::activity(bool busy) {
    if (connectionPolicy.idleTimeoutSeconds <= 0) {
        return;
    }
    if (busy) {
        idleTimer.stop();
    } else {
        // Starting a running timer begins the full timeout again.
        idleTimer.start(connectionPolicy.idleTimeoutSeconds * 1000);
    }
}

void ConnectionLimits::stopIdleClock() {
    idleTimer.stop();
}

bool ConnectionLimits::mayWait(qsizetype waiting) const {
    // The newcomer is not counted yet: with a bound of 2, one waiting passes, two do not.
    return connectionPolicy.maxPendingRuns <= 0 || waiting < connectionPolicy.maxPendingRuns;
}

bool ConnectionLimits::withinQuota(qint64 bytes) const {
    return connectionPolicy.workdirQuota <= 0 || bytes <= connectionPolicy.workdirQuota;
}

}  // namespace kelvoserver
