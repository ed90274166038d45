#pragma once

#include "Command.h"

namespace kelvoserver {

// An interrupt text from a client, on its way to the running batch tool.
class CommandInterrupt : public Command {
    Q_OBJECT
  public:
    explicit CommandInterrupt(const QString& text);
};

}  // namespace kelvoserver
