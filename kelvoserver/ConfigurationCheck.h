#pragma once

#include <QString>
#include <QStringList>

namespace kelvoserver {

struct ServerSettings;

// `kelvoserver --check`: whether what the server would use is there, before it starts
// (a service runs it first, so that a misconfigured worker fails to start with a clear
// line instead of ending every run at once).
class ConfigurationCheck {
  public:
    // One line for each problem; empty when all is well.
    static QStringList problems(const ServerSettings& settings, const QString& applicationDir);
    // Writes each problem to the error output, "<program>: <problem>"; 1 when there was
    // one, else 0.
    static int report(const ServerSettings& settings, const QString& applicationDir,
                      const char* program);
};

}  // namespace kelvoserver
