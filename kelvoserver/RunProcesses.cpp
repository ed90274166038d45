#include "RunProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace kelvoserver {

namespace {

struct processInfo {
    pid_t pid = 0;
    pid_t group = 0;
    ino_t namespaceNode = 0;
};

// The group and state of /proc/PID/stat: after the command's closing parenthesis come the
// state, the parent and the group. False for a process that has ended (also a zombie).
bool readStat(int proc, const char* pid, processInfo& info) {
    const std::string path = std::string(pid) + "/stat";
    const int fd = openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    if (close == nullptr || close[1] != ' ') {
        return false;
    }
    const char state = close[2];
    if (state == 'Z' || state == 'X' || state == 'x') {
        return false;
    }
    char* at = nullptr;
    std::strtol(close + 3, &at, 10);  // the parent
    info.group = static_cast<pid_t>(std::strtol(at, nullptr, 10));
    return true;
}

ino_t namespaceOf(int proc, const char* pid) {
    struct stat st {};
    const std::string path = std::string(pid) + "/ns/pid";
    return fstatat(proc, path.c_str(), &st, 0) == 0 ? st.st_ino : 0;
}

}  // namespace

QList<pid_t> RunProcesses::alive() const {
    QList<pid_t> found;
    if (group <= 0) {
        return found;
    }
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = proc < 0 ? nullptr : fdopendir(dup(proc));
    if (dir == nullptr) {
        if (proc >= 0) {
            close(proc);
        }
        return found;
    }
    struct stat own {};
    const ino_t serverNamespace = stat("/proc/self/ns/pid", &own) == 0 ? own.st_ino : 0;
    QList<processInfo> all;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        processInfo info;
        info.pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (info.pid == getpid() || !readStat(proc, entry->d_name, info)) {
            continue;
        }
        info.namespaceNode = ownNamespace ? namespaceOf(proc, entry->d_name) : 0;
        all.append(info);
    }
    closedir(dir);
    close(proc);
    // A namespace other than the server's that a process of the group is in is the run's:
    // what is in it belongs to the run, whatever its group.
    std::unordered_set<ino_t> runNamespaces;
    for (const processInfo& info : all) {
        if (ownNamespace && info.group == group && info.namespaceNode != 0 &&
            info.namespaceNode != serverNamespace) {
            runNamespaces.insert(info.namespaceNode);
        }
    }
    for (const processInfo& info : all) {
        if (info.group == group || runNamespaces.count(info.namespaceNode) != 0) {
            found.append(info.pid);
        }
    }
    return found;
}

int RunProcesses::signalAll(int signalNumber, pid_t spared) const {
    const QList<pid_t> processes = alive();
    // The group at once (which also reaches what was started since the look), then each
    // one, also those that left it.
    if (!processes.isEmpty() && spared == 0) {
        ::kill(-group, signalNumber);
    }
    for (const pid_t pid : processes) {
        if (pid != spared) {
            ::kill(pid, signalNumber);
        }
    }
    return static_cast<int>(processes.size());
}

}  // namespace kelvoserver
