/*
 * Holds the state that connections in their own threads share with the rest of the server. One
 * mutex guards the socket and directory sets, while the busy count and the stop flag are atomics
 * that can be read without waiting for it. Work for a connection is queued to its own thread, so a
 * caller never runs it here.
 */
#include "ServiceRegistry.h"

#include "DirectoryTree.h"
#include "KelvoLog.h"
#include "KelvoSocket.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace kelvoserver {

ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::addSocket(KelvoSocket* socket) {
    QMutexLocker lock(&mutex);
    sockets.insert(socket);
}

void ServiceRegistry::removeSocket(KelvoSocket* socket) {
    QMutexLocker lock(&mutex);
    sockets.remove(socket);
}

void ServiceRegistry::forEachSocket(const std::function<void(KelvoSocket*)>& action) {
    // Posted under the lock: a socket cannot go away before its event is queued, and Qt
    // drops the events of an object that is destroyed before they are delivered.
    QMutexLocker lock(&mutex);
    for (KelvoSocket* socket : std::as_const(sockets)) {
        QMetaObject::invokeMethod(
            socket, [socket, action] { action(socket); }, Qt::QueuedConnection);
    }
}

// Counts changes, not connections: each true needs one later false from the same connection. Two
// connections that turn busy give 2, and one that ends gives 1.
void ServiceRegistry::setBusy(bool isBusy) {
    busy.fetch_add(isBusy ? 1 : -1);
    emit busyChanged();
}

int ServiceRegistry::busyConnections() const {
    return busy.load();
}

void ServiceRegistry::stopRuns() {
    stopped.store(true);
}

bool ServiceRegistry::runsStopped() const {
    return stopped.load();
}

void ServiceRegistry::addWorkDir(const QString& path) {
    QMutexLocker lock(&mutex);
    dirs.insert(path);
}

void ServiceRegistry::forgetWorkDir(const QString& path) {
    QMutexLocker lock(&mutex);
    dirs.remove(path);
}

// Returns a copy, so a caller can go through it and call removeWorkDir, which changes the set.
QStringList ServiceRegistry::workDirs() const {
    QMutexLocker lock(&mutex);
    return QStringList(dirs.begin(), dirs.end());
}

// The mutex is taken only in forgetWorkDir, after the slow disk work. A path is forgotten even
// when its removal failed.
void ServiceRegistry::removeWorkDir(const QString& path) {
    if (DirectoryTree::remove(path)) {
        qCInfo(logConnection).noquote() << "working directory removed:" << path;
    } else {
        qCWarning(logConnection).noquote() << "working directory could not be removed:" << path;
    }
    forgetWorkDir(path);
}

}  // namespace kelvoserver
