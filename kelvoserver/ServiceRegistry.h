#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace kelvoserver {

class KelvoSocket;

// What the server's own life needs to know of its connections, which live in threads of
// their own: the connections with a batch run active or waiting, the working directories
// made and not yet removed, and a way to reach every connection in its thread.
class ServiceRegistry : public QObject {
    Q_OBJECT
  public:
    static ServiceRegistry& instance();

    void addSocket(KelvoSocket* socket);
    void removeSocket(KelvoSocket* socket);
    // Calls `action` in the thread of every connection, from that thread's event loop.
    void forEachSocket(const std::function<void(KelvoSocket*)>& action);

    // A connection has a run active or waiting (`busy`), or none any more.
    void setBusy(bool busy);
    int busyConnections() const;

    // Once set, no new batch run starts: the server is ending.
    void stopRuns();
    bool runsStopped() const;

    void addWorkDir(const QString& path);
    void forgetWorkDir(const QString& path);
    QStringList workDirs() const;
    // Removes a working directory with all it holds, never following a symbolic link out
    // of it, logs it and forgets it.
    void removeWorkDir(const QString& path);

  signals:
    // Emitted from the connection's thread; receivers in other threads get it queued.
    void busyChanged();

  private:
    ServiceRegistry() = default;

    mutable QMutex mutex;
    QSet<KelvoSocket*> sockets;
    QSet<QString> dirs;
    std::atomic<int> busy{0};
    std::atomic<bool> stopped{false};
};

}  // namespace kelvoserver
