#pragma once

#include <QList>

#include <sys/types.h>

namespace kelvoserver {

// The processes of one batch run, found through /proc: those in the process group the tool
// started, and, for a run confined in a pid namespace of its own, every process of that
// namespace (which a process cannot leave, unlike its group). Processes that have ended
// but are not reaped yet do not count.
class RunProcesses {
  public:
    // `group`: the tool's process group (its first process's id).
    explicit RunProcesses(pid_t group) : group(group) {}

    QList<pid_t> alive() const;
    // Sends `signalNumber` to each but `spared` (0: none); how many there were.
    int signalAll(int signalNumber, pid_t spared = 0) const;

  private:
    pid_t group;
};

}  // namespace kelvoserver
