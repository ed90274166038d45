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
    // `group`: the tool's process group (its first process's id). `ownNamespace`: the run
    // has a pid namespace of its own (--isolate); without, a namespace a process of the
    // group has entered may be another's, and only the group counts.
    RunProcesses(pid_t group, bool ownNamespace) : group(group), ownNamespace(ownNamespace) {}

    QList<pid_t> alive() const;
    // Sends `signalNumber` to each but `spared` (0: none); how many there were.
    int signalAll(int signalNumber, pid_t spared = 0) const;

  private:
    pid_t group;
    bool ownNamespace;
};

}  // namespace kelvoserver
