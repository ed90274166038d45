/*
 * Works out how many connections the process has descriptors for: the soft limit is raised as far
 * as allowed, the descriptors in use are counted, and the rest is shared out.
 */
#include "DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace kelvoserver {

long DescriptorLimit::raiseSoftLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        // The kernel takes no more than its nr_open per process.
        long kernelMax = 1048576;
        // If the file cannot be opened, kernelMax keeps the value set above.
        std::ifstream("/proc/sys/fs/nr_open") >> kernelMax;
        wanted = static_cast<rlim_t>(kernelMax);
    }
    if (wanted > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // The cap keeps an unlimited value from turning negative as a long.
    return static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1L << 30));
}

int DescriptorLimit::openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count - 1;  // the listing's own descriptor
}

int DescriptorLimit::connectionCap(long limit) {
    // With limit 1024 and 10 open, room is 998 and the cap 124; a negative room still gives 1.
    const long room = limit - openDescriptors() - reserve;
    return static_cast<int>(std::clamp(room / perConnection, 1L, 1L << 24));
}

}  // namespace kelvoserver
