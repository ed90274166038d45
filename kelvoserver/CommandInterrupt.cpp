/*
 * Built without a QObject parent, so whoever queues it must delete it.
 */
#include "CommandInterrupt.h"

namespace kelvoserver {

CommandInterrupt::CommandInterrupt(const QString& text) : Command(text) {}

}  // namespace kelvoserver
