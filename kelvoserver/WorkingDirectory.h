#pragma once

#include <QString>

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

    // Removes `path` and all it holds. A symbolic link is removed itself and never followed,
    // also when a process left behind by a run swaps a directory for a link meanwhile. True
    // when nothing is left.
    static bool removeTree(const QString& path);

  private:
    QString directoryPath;
};

}  // namespace kelvoserver
