/*
 * Hands the text to Command and answers kind 1, not 0.
 */
#include "CommandInterrupt.h"

namespace kelvoserver {

CommandInterrupt::CommandInterrupt(const QString& text) : Command(text) {}

int CommandInterrupt::getTypeCommand() const {
    return 1;
}

}  // namespace kelvoserver
