#pragma once

#include <QString>
#include <QtGlobal>

namespace kelvoserver {

// Removal of a directory with all it holds.
class DirectoryTree {
  public:
    // Removes `path` and all it holds. A symbolic link is removed itself and never followed,
    // also when a process left behind by a run swaps a directory for a link meanwhile. True
    // when nothing is left.
    static bool remove(const QString& path);
    // The bytes allocated to everything beneath `path` (its blocks, each file once however
    // many links it has), links never followed.
    static qint64 allocated(const QString& path);
};

}  // namespace kelvoserver
