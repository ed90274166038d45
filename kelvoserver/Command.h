#pragma once

#include <QObject>
#include <QString>

namespace kelvoserver {

// A text written to the batch tool, kept in the process object's queue until a later
// interrupt drops it.
class Command : public QObject {
    Q_OBJECT
  public:
    explicit Command(const QString& command, QObject* parent = nullptr);

    QString getCommand() const;
    void interrupt();

  private:
    QString command;
    bool interrupted = false;
};

}  // namespace kelvoserver
