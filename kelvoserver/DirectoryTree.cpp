#include "DirectoryTree.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvoserver {

namespace {

using node = std::pair<dev_t, ino_t>;

node identity(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return {0, 0};
    }
    return {st.st_dev, st.st_ino};
}

int openDirectory(int at, const char* name) {
    return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Unlinks the entries of the directory `fd` until it meets a subdirectory that is not in
// `stuck`, and returns that one's name; empty when no such subdirectory is left.
std::string unlinkFilesUntilSubdirectory(int fd, const std::set<node>& stuck) {
    const int listing = dup(fd);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0) {
            close(listing);
        }
        return {};
    }
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) {
            continue;
        }
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            stuck.count({st.st_dev, st.st_ino}) == 0) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// How deep `allocated` goes: a descriptor and a frame per level. Deeper directories count
// with their own blocks only.
constexpr int deepestMeasured = 512;

// Adds what the directory `fd` holds to `total`, descending into its subdirectories; `fd`
// is closed. One descriptor per level: the names are read before going down.
void addAllocated(int fd, int depth, std::set<node>& seen, qint64& total) {
    std::vector<std::string> names;
    const int listing = dup(fd);
    if (DIR* dir = listing < 0 ? nullptr : fdopendir(listing)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    } else if (listing >= 0) {
        close(listing);
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !seen.insert({st.st_dev, st.st_ino}).second) {
            continue;
        }
        total += static_cast<qint64>(st.st_blocks) * 512;
        if (S_ISDIR(st.st_mode) && depth < deepestMeasured) {
            const int child = openDirectory(fd, name.c_str());
            if (child >= 0) {
                addAllocated(child, depth + 1, seen, total);
            }
        }
    }
    close(fd);
}

}  // namespace

qint64 DirectoryTree::allocated(const QString& path) {
    const int fd = openDirectory(AT_FDCWD, QFile::encodeName(path).constData());
    qint64 total = 0;
    if (fd >= 0) {
        std::set<node> seen;
        addAllocated(fd, 0, seen, total);
    }
    return total;
}

bool DirectoryTree::remove(const QString& path) {
    const QByteArray top = QFile::encodeName(path);
    int fd = openDirectory(AT_FDCWD, top.constData());
    if (fd < 0) {
        // Gone already, or not a directory (a link is removed, not followed).
        return (errno == ENOENT) || unlink(top.constData()) == 0 || errno == ENOENT;
    }
    // The way down is kept as names and identities, not as open descriptors, so that a
    // tree of any depth is removed with two descriptors; on the way up each parent is
    // checked to be the directory that was left, so a moved subtree cannot lead outside.
    std::vector<std::pair<std::string, node>> above;
    // Directories that could not be emptied: not entered again.
    std::set<node> stuck;
    bool complete = true;
    for (;;) {
        // The run may have left directories without write permission; they are ours.
        fchmod(fd, S_IRWXU);
        const std::string sub = unlinkFilesUntilSubdirectory(fd, stuck);
        if (!sub.empty()) {
            const int child = openDirectory(fd, sub.c_str());
            if (child >= 0) {
                above.emplace_back(sub, identity(fd));
                close(fd);
                fd = child;
                continue;
            }
            struct stat st {};
            if (fstatat(fd, sub.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                stuck.insert({st.st_dev, st.st_ino});
            }
            complete = false;
            continue;
        }
        if (above.empty()) {
            break;
        }
        const node self = identity(fd);
        const int parent = openDirectory(fd, "..");
        close(fd);
        fd = parent;
        const auto [name, expected] = above.back();
        above.pop_back();
        if (fd < 0 || identity(fd) != expected) {
            // Moved away meanwhile: whatever is there now is not ours to remove.
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            stuck.insert(self);
            complete = false;
        }
    }
    close(fd);
    return rmdir(top.constData()) == 0 && complete;
}

}  // namespace kelvoserver
