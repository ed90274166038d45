#include "common/stamp.h"

#include <ctime>

namespace tools {

std::string ctime_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[64];
    // ctime_r's form: "Www Mmm dd hh:mm:ss yyyy\n".
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y\n", &local) == 0) {
        return "??? ??? ?? ??:??:?? ????\n";
    }
    return buffer;
}

}  // namespace tools
