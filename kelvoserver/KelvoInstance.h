#pragma once

#include "ConnectionPolicy.h"

#include <QString>
#include <QThread>

namespace kelvoserver {

// The thread that serves one accepted connection with its own event loop.
class KelvoInstance : public QThread {
    Q_OBJECT
  public:
    KelvoInstance(qintptr socketDescriptor, const QString& applicationDir,
                  QObject* parent = nullptr);
    ~KelvoInstance() override;

    // Replaces the derived tool and resource file paths with those an operator named;
    // an empty path keeps the derived one.
    void setToolPaths(const QString& program, const QString& resource);
    void setPolicy(const ConnectionPolicy& policy);

    QString kelvoProgram() const;
    QString resourcePath() const;

  protected:
    void run() override;

  private:
    // The connection, from taking over its descriptor to its end.
    void serve();

    qintptr socketDescriptor;
    QString kelvoProgramPath;
    QString resourceFilePath;
    ConnectionPolicy policy;
};

}  // namespace kelvoserver
