#include "CommandInterrupt.h"

CommandInterrupt::CommandInterrupt(const QString& text) : Command(text) {}

int CommandInterrupt::getTypeCommand() const {
    return 1;
}
