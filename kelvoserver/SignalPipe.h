#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace kelvoserver {

// Turns signals into events of the thread that owns this object: the handler only writes
// the signal's number to a pipe, a notifier on the pipe's other end emits `received`.
// One object per process.
class SignalPipe : public QObject {
    Q_OBJECT
  public:
    // False from `ok()` when the pipe or a handler could not be set up.
    SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalPipe() override;

    bool ok() const;

  signals:
    void received(int signalNumber);

  private:
    void readPipe();

    int readEnd = -1;
    QSocketNotifier* notifier = nullptr;
    bool installed = false;
};

}  // namespace kelvoserver
