#pragma once

#include <string>

// The server's ports are fixed, so test runs from different build directories on one
// machine would meet on them. The first call takes a machine-wide lock on a file and keeps
// it until the test process ends (the system drops it even when the process is killed).
class fixed_port_lock {
  public:
    // Empty when the lock is held; otherwise why it could not be taken.
    static std::string hold();
};
