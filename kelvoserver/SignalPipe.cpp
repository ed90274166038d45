#include "SignalPipe.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kelvoserver {

namespace {

volatile sig_atomic_t writeEnd = -1;

// Only async-signal-safe calls: write() and errno kept for the interrupted code.
void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) {
        // A full pipe already holds enough wake-ups; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalPipe::readPipe);
    installed = true;
    for (const int signalNumber : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            installed = false;
        }
    }
}

SignalPipe::~SignalPipe() {
    // The handlers stay, writing to nothing; the default action would end the process in
    // the middle of its own clean-up.
    const int end = writeEnd;
    writeEnd = -1;
    if (end >= 0) {
        ::close(end);
    }
    if (readEnd >= 0) {
        ::close(readEnd);
    }
}

bool SignalPipe::ok() const {
    return installed;
}

void SignalPipe::readPipe() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(readEnd, bytes, sizeof bytes);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}

}  // namespace kelvoserver
