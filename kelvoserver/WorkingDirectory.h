#pragma once

#include <QString>

#include <sys/types.h>

#include <memory>

namespace kelvoserver {

// A connection's private working directory. Every holder keeps a shared reference: the
// connection while the directory is its own, and each batch run started in it until that
// run has ended. When the last reference goes, the directory is removed with everything in
// it, since no client can reach it any more (the client is never told its name).
class WorkingDirectory {
  public:
    // A new directory "<prefix>XXXXXX" inside `parent`, the X made unique as mkdtemp does;
    // null when none could be made in `attempts` tries.
    static std::shared_ptr<WorkingDirectory> make(const QString& parent, const QString& prefix,
                                                  int attempts);

    explicit WorkingDirectory(const QString& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    const QString& path() const { return directoryPath; }

    // Opens `relative` (a clean path without "..") as open(2) would, but only beneath this
    // directory: a symbolic link that leads out of it, or an absolute one, is refused, since
    // a run may leave links behind. -1 with errno set when it cannot be opened.
    int open(const QString& relative, int flags, mode_t mode = 0666) const;
    // The same for a regular file only, opened without waiting (a FIFO or a device a run
    // left there would block the connection's thread, or worse); -1 with `why` set when it
    // cannot be opened or is something else.
    int openRegular(const QString& relative, int flags, QString& why) const;
    // The path of `name` relative to `dir`, cleaned, or empty when there is no directory,
    // or the name is absolute or leads out of it; `why` then says which.
    static QString beneath(const WorkingDirectory* dir, const QString& name, QString& why);
    // Removes the file `relative`, found the same way.
    bool remove(const QString& relative) const;

    // What the directory holds, for the working directory quota: the bytes allocated to
    // everything beneath it (uploads and what runs wrote), each file once.
    qint64 allocatedBytes() const;

  private:
    QString directoryPath;
};

}  // namespace kelvoserver
