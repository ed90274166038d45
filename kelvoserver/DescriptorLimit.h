#pragma once

namespace kelvoserver {

// The open-files limit of the process and what it leaves room for.
class DescriptorLimit {
  public:
    // Raises the soft limit to the hard one; returns the soft limit in force afterwards.
    static long raiseSoftLimit();
    // Descriptors open now.
    static int openDescriptors();
    // How many connections fit in the descriptors that `limit` leaves beyond those open
    // now, each with a batch run, an upload file and a download open at once; at least 1.
    static int connectionCap(long limit);

    // What one connection may hold at worst: its thread's wake-up descriptor, its socket,
    // the tool's pipes and start-up descriptors, an upload file and a file being read.
    static constexpr int perConnection = 8;
    // Left free for the server itself: the dispatcher socket, the accept of a connection
    // that is then refused, the log and the libraries' own needs.
    static constexpr int reserve = 16;
};

}  // namespace kelvoserver
