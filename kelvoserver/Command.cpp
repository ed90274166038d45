/*
 * Holds a command's text, fixed at construction, and a flag that stays set once interrupt() has
 * been called.
 */
#include "Command.h"

namespace kelvoserver {

Command::Command(const QString& command, QObject* parent) : QObject(parent), command(command) {}

QString Command::getCommand() const {
    return command;
}

int Command::getTypeCommand() const {
    return 0;
}

void Command::interrupt() {
    interrupted = true;
}

bool Command::isInterrupted() const {
    return interrupted;
}

}  // namespace kelvoserver
