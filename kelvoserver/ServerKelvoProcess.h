#pragma once

#include "KelvoProcess.h"

#include <QByteArray>
#include <QString>

namespace kelvoserver {

// The batch tool as the server runs it: fixed arguments, raw output forwarded as it comes.
class ServerKelvoProcess : public KelvoProcess {
    Q_OBJECT
  public:
    ServerKelvoProcess(const QString& programPath, const QString& resourcePath);
    ~ServerKelvoProcess() override;

  public slots:
    bool start() override;

  signals:
    void message(QByteArray output);

  protected slots:
    void outputAppend() override;

  private:
    QString resourcePath;
};

}  // namespace kelvoserver
