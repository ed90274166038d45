#pragma once

#include "KelvoProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvoserver {

// The batch tool as the server runs it: fixed arguments, raw output forwarded as it comes.
class ServerKelvoProcess : public KelvoProcess {
    Q_OBJECT
  public:
    ServerKelvoProcess(const QString& programPath, const QString& resourcePath);
    ~ServerKelvoProcess() override;

    // Starts the tool through bubblewrap (see ToolSandbox), which hides `workDirsRoot`, where
    // the working directories are, but for the run's own; `passOn` names the variables of
    // the server's environment the tool gets besides the usual few, `tmpSize` bounds its
    // /tmp (0: no bound) and `network` keeps the network. Before `start`. Without the
    // program (empty) the run does not start: it never runs unconfined.
    void setIsolated(const QString& sandboxProgram, const QString& workDirsRoot,
                     const QStringList& passOn, qint64 tmpSize, bool network);

  public slots:
    bool start() override;

  signals:
    void message(QByteArray output);

  protected slots:
    void outputAppend() override;

  private:
    QString resourcePath;
    bool isolated = false;
    QString sandboxProgram;
    QString workDirsRoot;
    QStringList passOn;
    qint64 tmpSize = 0;
    bool network = false;
};

}  // namespace kelvoserver
