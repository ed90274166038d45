#pragma once

#include <QMutex>

#include <deque>
#include <functional>
#include <set>

namespace kelvoserver {

// The runs the whole server lets go at once (--max-runs). Connections live in threads of
// their own: a run that finds every slot taken waits in line, and the slot of an ending
// run goes to the oldest waiting one, which hears of it in its own thread.
class RunSlots {
  public:
    static RunSlots& instance();

    // 0: no limit.
    void setLimit(int limit);
    int limit() const;

    // True when `owner` has a slot now. Otherwise it waits in line, and once a slot is its
    // own `granted` is called (from another thread, under no lock of `owner`'s); it then
    // calls `confirm`.
    bool take(const void* owner, const std::function<void()>& granted);
    // Whether the slot announced by `granted` is still the owner's to use; false when the
    // owner withdrew meanwhile.
    bool confirm(const void* owner);
    // The owner's run has ended: its slot goes to the next in line.
    void release();
    // The owner no longer waits: out of the line, and a slot granted but not yet
    // confirmed goes on to the next.
    void withdraw(const void* owner);

    int running() const;
    int waiting() const;

  private:
    RunSlots() = default;
    // Under the lock: hands a free slot to the oldest waiting owner, if any.
    void handOn();

    struct waiter {
        const void* owner;
        std::function<void()> granted;
    };

    mutable QMutex mutex;
    int slotLimit = 0;
    int taken = 0;
    std::deque<waiter> line;
    std::set<const void*> grantedNotConfirmed;
};

}  // namespace kelvoserver
