/*
 * Counts the tool runs active across the connection threads and queues those over the limit, with
 * all state under one mutex. An owner gets its slot at once from take, or later through handOn,
 * which counts the slot as taken before the owner hears of it. The owner settles such a grant with
 * confirm and gives the slot back with release, or drops out through withdraw.
 */
#include "RunSlots.h"

#include <QMutexLocker>

#include <algorithm>

namespace kelvoserver {

RunSlots& RunSlots::instance() {
    static RunSlots shared;
    return shared;
}

void RunSlots::setLimit(int limit) {
    QMutexLocker lock(&mutex);
    slotLimit = limit;
}

int RunSlots::limit() const {
    QMutexLocker lock(&mutex);
    return slotLimit;
}

bool RunSlots::take(const void* owner, const std::function<void()>& granted) {
    QMutexLocker lock(&mutex);
    // In order: nobody passes those already waiting.
    if (slotLimit == 0 || (taken < slotLimit && line.empty())) {
        ++taken;
        return true;
    }
    line.push_back({owner, granted});
    return false;
}

bool RunSlots::confirm(const void* owner) {
    QMutexLocker lock(&mutex);
    return grantedNotConfirmed.erase(owner) > 0;
}

void RunSlots::release() {
    QMutexLocker lock(&mutex);
    --taken;
    handOn();
}

void RunSlots::withdraw(const void* owner) {
    QMutexLocker lock(&mutex);
    line.erase(std::remove_if(line.begin(), line.end(),
                              [owner](const waiter& w) { return w.owner == owner; }),
               line.end());
    // An unconfirmed grant is already counted in taken, so it is given back here. After confirm
    // the owner is no longer in this set, and release does that instead.
    if (grantedNotConfirmed.erase(owner) > 0) {
        --taken;
        handOn();
    }
}

void RunSlots::handOn() {
    while (!line.empty() && (slotLimit == 0 || taken < slotLimit)) {
        const waiter next = line.front();
        line.pop_front();
        ++taken;
        grantedNotConfirmed.insert(next.owner);
        // Only posts an event to the owner's thread: safe under the lock.
        next.granted();
    }
}

int RunSlots::running() const {
    QMutexLocker lock(&mutex);
    return taken;
}

int RunSlots::waiting() const {
    QMutexLocker lock(&mutex);
    return static_cast<int>(line.size());
}

}  // namespace kelvoserver
