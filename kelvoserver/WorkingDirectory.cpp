/*
 * Makes uniquely named directories and opens, checks and removes files in them by relative path. A
 * name is first reduced to such a path by beneath, which works on text alone; open then does the
 * real lookup, where links are dealt with, and both openRegular and remove go through it. An
 * object stores only the directory's path, not a descriptor, so each lookup starts again from that
 * path. The path stays registered with ServiceRegistry for the object's lifetime.
 */
#include "WorkingDirectory.h"

#include "DirectoryTree.h"
#include "ServiceRegistry.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvoserver {

namespace {

// Component by component, following no link at all: for systems without openat2.
int openEachComponent(int root, const QByteArray& relative, int flags, mode_t mode) {
    // For "a/b/c" the loop opens a and then b as O_PATH descriptors, each relative to the one
    // before, and the openat after it opens c with the caller's flags.
    const QList<QByteArray> parts = relative.split('/');
    int at = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty() || parts[i] == ".") {
            continue;
        }
        const int next = parts[i] == ".." ? -1
                                          : openat(at, parts[i].constData(),
                                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A ".." is refused without a lookup, so errno has no value for it; EXDEV makes
        // openRegular report it as leading outside.
        const int error = parts[i] == ".." ? EXDEV : errno;
        // The caller owns root and closes it itself; only descriptors opened by this loop are
        // closed here.
        if (at != root) {
            close(at);
        }
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
    }
    const int fd = openat(at, parts.last().constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    if (at != root) {
        close(at);
    }
    errno = error;
    return fd;
}

int openBeneath(int root, const QByteArray& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<quint64>(flags | O_CLOEXEC);
    // openat2, unlike open, fails with EINVAL when a mode is given without O_CREAT.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
        if (fd >= 0) {
            return static_cast<int>(fd);
        }
        // EAGAIN: a rename raced with the lookup; try again.
        if (errno != EAGAIN) {
            break;
        }
    }
    // Only a kernel without the call leads to the fallback. Eight EAGAIN results in a row end in
    // -1 with errno still EAGAIN.
    if (errno == ENOSYS) {
        return openEachComponent(root, relative, flags, mode);
    }
    return -1;
}

}  // namespace

std::shared_ptr<WorkingDirectory> WorkingDirectory::make(const QString& parent,
                                                         const QString& prefix, int attempts) {
    const QString pattern = QDir(parent).absoluteFilePath(prefix + QStringLiteral("XXXXXX"));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // mkdtemp writes the chosen name over the X characters in place, so each attempt needs a
        // fresh copy of the pattern.
        QByteArray name = QFile::encodeName(pattern);
        if (mkdtemp(name.data()) != nullptr) {
            return std::make_shared<WorkingDirectory>(QFile::decodeName(name));
        }
    }
    return nullptr;
}

WorkingDirectory::WorkingDirectory(const QString& path) : directoryPath(path) {
    // Known to the server, which removes what is left of it should it end first.
    ServiceRegistry::instance().addWorkDir(directoryPath);
}

WorkingDirectory::~WorkingDirectory() {
    ServiceRegistry::instance().removeWorkDir(directoryPath);
}

int WorkingDirectory::open(const QString& relative, int flags, mode_t mode) const {
    // The directory itself is taken as it is now, not through a link that a run may have
    // put in its place.
    const int root = ::open(QFile::encodeName(directoryPath).constData(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) {
        return -1;
    }
    const int fd = openBeneath(root, QFile::encodeName(relative), flags, mode);
    // close may change errno, so the lookup's error is saved before it and put back after.
    const int error = errno;
    close(root);
    errno = error;
    return fd;
}

int WorkingDirectory::openRegular(const QString& relative, int flags, QString& why) const {
    const int fd = open(relative, flags | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A link out of the directory, or an absolute one.
        why = errno == EXDEV || errno == ELOOP
                  ? QStringLiteral("a link leads outside the working directory")
                  : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // the caller gets even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("not a regular file");
        return -1;
    }
    // A regular file is read and written as usual: the flag was for the open alone.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QString WorkingDirectory::beneath(const WorkingDirectory* dir, const QString& name, QString& why) {
    if (dir == nullptr) {
        why = QStringLiteral("no working directory");
        return {};
    }
    const QString root = QDir::cleanPath(dir->path());
    const QString path = QDir::cleanPath(QDir(dir->path()).absoluteFilePath(name));
    // The slash matters: for the directory "/w/ab", the name "../abc/x" cleans to "/w/abc/x",
    // which begins with "/w/ab" but not with "/w/ab/". The name "." cleans to the directory itself
    // and is refused too.
    if (QDir::isAbsolutePath(name) || !path.startsWith(root + QLatin1Char('/'))) {
        why = QStringLiteral("outside the working directory");
        return {};
    }
    return path.mid(root.size() + 1);
}

bool WorkingDirectory::remove(const QString& relative) const {
    // For "a/b/c" the parent is "a/b" and the name unlinked is "c". Without a slash the index is
    // -1, so mid(0) below takes the whole name. unlinkat does not follow a link in the last
    // component: the link itself goes, not its target.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const int parent = slash < 0 ? open(QStringLiteral("."), O_PATH | O_DIRECTORY)
                                 : open(relative.left(slash), O_PATH | O_DIRECTORY);
    if (parent < 0) {
        return false;
    }
    const bool removed =
        unlinkat(parent, QFile::encodeName(relative.mid(slash + 1)).constData(), 0) == 0;
    close(parent);
    return removed;
}

qint64 WorkingDirectory::allocatedBytes() const {
    return DirectoryTree::allocated(directoryPath);
}

}  // namespace kelvoserver
