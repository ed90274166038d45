/*
 * Holds one text unchanged from construction on; interrupting it only sets a flag.
 */
#include "Command.h"

namespace kelvoserver {

Command::Command(const QString& command, QObject* parent) : QObject(parent), command(command) {}

QString Command::getCommand() const {
    return command;
}

void Command::interrupt() {
    interrupted = true;
}

}  // namespace kelvoserver
