#pragma once

#include "ConnectionPolicy.h"

#include <QObject>
#include <QTimer>

namespace kelvoserver {

// What a connection may take (ConnectionPolicy) and the clock of its idle time: the
// connection's parts ask here whether a script may wait, whether the working directory
// still has room, and tell it when the client did something.
class ConnectionLimits : public QObject {
    Q_OBJECT
  public:
    explicit ConnectionLimits(QObject* parent = nullptr);

    void setPolicy(const ConnectionPolicy& policy);
    const ConnectionPolicy& policy() const { return connectionPolicy; }

    // The client did something (a request the server handles, upload data, a download
    // taken): the idle clock starts again, or stops while the connection is `busy`.
    void activity(bool busy);
    void stopIdleClock();
    // Whether one more script may wait behind the run, with `waiting` there already.
    bool mayWait(qsizetype waiting) const;
    // Whether a working directory holding `bytes` is within the quota.
    bool withinQuota(qint64 bytes) const;

  signals:
    // The connection has been idle for the timeout.
    void idle();

  private:
    ConnectionPolicy connectionPolicy;
    QTimer idleTimer;
};

}  // namespace kelvoserver
