#include "ServerSettings.h"

#include "common/program_arguments.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kelvoserver {

namespace {

void display_help() {
    std::fputs(
        "Usage:\n"
        "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
        "Starts a kelvoserver listening on a given port.\n",
        stdout);
    std::fflush(stdout);
}

enum long_option {
    tool_option = 256,
    resource_option,
    max_connections_option,
    drain_limit_option,
    log_option,
    listen_option,
    allow_option,
    max_runs_option,
    run_time_limit_option,
    run_memory_limit_option,
    run_file_limit_option,
    workdir_quota_option,
    idle_timeout_option,
    isolate_option,
    check_option,
    version_option,
    max_pending_runs_option,
    tool_env_option,
    tool_network_option,
    run_tmp_size_option
};

const option long_options[] = {
    {"tool", required_argument, nullptr, tool_option},
    {"resource", required_argument, nullptr, resource_option},
    {"max-connections", required_argument, nullptr, max_connections_option},
    {"drain-limit", required_argument, nullptr, drain_limit_option},
    {"log", no_argument, nullptr, log_option},
    {"listen", required_argument, nullptr, listen_option},
    {"allow", required_argument, nullptr, allow_option},
    {"max-runs", required_argument, nullptr, max_runs_option},
    {"run-time-limit", required_argument, nullptr, run_time_limit_option},
    {"run-memory-limit", required_argument, nullptr, run_memory_limit_option},
    {"run-file-limit", required_argument, nullptr, run_file_limit_option},
    {"workdir-quota", required_argument, nullptr, workdir_quota_option},
    {"idle-timeout", required_argument, nullptr, idle_timeout_option},
    {"isolate", no_argument, nullptr, isolate_option},
    {"check", no_argument, nullptr, check_option},
    {"version", no_argument, nullptr, version_option},
    {"max-pending-runs", required_argument, nullptr, max_pending_runs_option},
    {"tool-env", required_argument, nullptr, tool_env_option},
    {"tool-network", no_argument, nullptr, tool_network_option},
    {"run-tmp-size", required_argument, nullptr, run_tmp_size_option},
    {nullptr, 0, nullptr, 0}};

// The name of the option whose value getopt_long returned.
const char* optionName(int value) {
    for (const option* at = long_options; at->name != nullptr; ++at) {
        if (at->val == value) {
            return at->name;
        }
    }
    return "?";
}

// Seconds and counts stop here: far beyond any sensible setting, and safe in milliseconds.
constexpr long countLimit = 1 << 24;

// A whole decimal number from `low` to `high`; false for anything else. Empty keeps the
// default, so that an environment file can leave a setting empty.
template <typename Number>
bool parseCount(const char* text, long long low, long long high, Number& value) {
    if (*text == '\0') {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    // strtoll stops at the first character it can't use, so "12x" leaves end at the x and is
    // refused. Overflow shows only in errno, which is why that is cleared before the call. On
    // failure value keeps what it had.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<Number>(parsed);
    return true;
}

// A byte count: digits, optionally with K, M, G or T (powers of 1024); at least 1.
bool parseBytes(const char* text, qint64& value) {
    if (*text == '\0') {
        return true;
    }
    // strtoull itself would skip leading blanks and take a sign, turning "-1" into a huge number,
    // so the first character has to be a digit.
    if (!std::isdigit(static_cast<unsigned char>(*text))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    int shift = 0;
    // A unit counts only as the single last character. "10KB" skips this block and fails below,
    // because end still points at the K.
    if (*end != '\0' && end[1] == '\0') {
        const char* at = std::strchr("KMGT", *end);
        if (at == nullptr) {
            return false;
        }
        // K is at index 0 and gives a shift of 10, T at index 3 gives 40; "2G" becomes 2 << 30, or
        // 2147483648.
        shift = 10 * static_cast<int>(at - "KMGT" + 1);
        ++end;
    }
    const auto most = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    // The limit is shifted down rather than the number up, so the test itself can't overflow. With
    // T the largest number accepted is 8388607.
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > (most >> shift)) {
        return false;
    }
    value = static_cast<qint64>(parsed << shift);
    return true;
}

// Values of --listen and --allow may hold several entries, apart by blanks or commas: an
// environment file then sets a list in one variable.
QStringList entries(const char* text) {
    // The ASCII white space and the comma; runs of them are one separator.
    const auto apart = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u',' || u == u' ' || (u >= u'\t' && u <= u'\r');
    };
    const QString list = QString::fromLocal8Bit(text);
    QStringList found;
    // The index type of the Qt in use (int in Qt 5, qsizetype in Qt 6).
    using index = decltype(list.size());
    index start = 0;
    // Runs one step past the last character so that an entry ending the text is closed too; the
    // size test comes first and keeps list[i] in range. For "a, b" the comma closes "a", the blank
    // finds i equal to start and adds nothing, and the end closes "b".
    for (index i = 0; i <= list.size(); ++i) {
        if (i == list.size() || apart(list[i])) {
            if (i > start) {
                found.append(list.mid(start, i - start));
            }
            start = i + 1;
        }
    }
    return found;
}

bool parseAddress(QString text, QHostAddress& address) {
    // Allows the bracketed form of an IPv6 address, so "[::1]" is read as "::1".
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        text = text.mid(1, text.size() - 2);
    }
    return address.setAddress(text);
}

// Names of environment variables: letters, digits and "_", not beginning with a digit.
bool parseNames(const char* text, QStringList& names) {
    for (const QString& entry : entries(text)) {
        for (qsizetype i = 0; i < entry.size(); ++i) {
            const char16_t c = entry.at(i).unicode();
            const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
            if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) {
                return false;
            }
        }
        if (!names.contains(entry)) {
            names.append(entry);
        }
    }
    return true;
}

// Entries are appended, so a repeated option adds to the list. An empty value has no entries and
// leaves the list as it was.
bool parseListen(const char* text, QList<QHostAddress>& addresses) {
    for (const QString& entry : entries(text)) {
        QHostAddress address;
        if (!parseAddress(entry, address)) {
            return false;
        }
        addresses.append(address);
    }
    return true;
}

// ::ffff:a.b.c.d
bool isIpv4Mapped(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv6Protocol) {
        return false;
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return bytes[10] == 0xff && bytes[11] == 0xff;
}

// "address" or "address/prefix", IPv4 or IPv6. `why` says what a value that parses still
// cannot mean: a list of separators only would allow everyone, and an IPv4-mapped network
// never matches, since an IPv4 client is matched as IPv4.
bool parseAllow(const char* text, QList<QPair<QHostAddress, int>>& networks, QString& why) {
    const QStringList list = entries(text);
    if (*text != '\0' && list.isEmpty()) {
        why = QStringLiteral("the list names no network");
        return false;
    }
    for (const QString& entry : list) {
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        QHostAddress address;
        if (!parseAddress(entry.left(slash), address)) {
            return false;
        }
        if (isIpv4Mapped(address)) {
            why = QStringLiteral(
                      "%1 is an IPv4-mapped network, which never matches; write the "
                      "IPv4 network")
                      .arg(entry);
            return false;
        }
        const int bits = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        int prefix = bits;
        if (slash >= 0) {
            const QString digits = entry.mid(slash + 1);
            bool number = false;
            prefix = digits.toInt(&number, 10);
            if (!number || !digits.at(0).isDigit() || prefix < 0 || prefix > bits) {
                return false;
            }
        }
        // The network itself, whatever host bits the entry gave.
        networks.append(QHostAddress::parseSubnet(address.toString() + QLatin1Char('/') +
                                                  QString::number(prefix)));
    }
    return true;
}

}  // namespace

ServerSettings::Outcome ServerSettings::read(int argc, char* argv[], ServerSettings& settings) {
    bool check = false;
    int option = 0;
    // "+": stop at the first non-option, as POSIX parsing does.
    while ((option = getopt_long(argc, argv, "+hd:", long_options, nullptr)) != -1) {
        bool valid = true;
        QString why;
        switch (option) {
            case 'd':
                settings.dispatcher = QString::fromLocal8Bit(optarg);
                break;
            case tool_option:
                settings.tool = QString::fromLocal8Bit(optarg);
                break;
            case resource_option:
                settings.resource = QString::fromLocal8Bit(optarg);
                break;
            case max_connections_option:
                valid = parseCount(optarg, 1, countLimit, settings.maxConnections);
                break;
            case drain_limit_option:
                valid = parseCount(optarg, 0, 1 << 20, settings.drainLimitSeconds);
                break;
            case log_option:
                settings.log = true;
                break;
            case listen_option:
                valid = parseListen(optarg, settings.listen);
                break;
            case allow_option:
                valid = parseAllow(optarg, settings.allow, why);
                break;
            case max_runs_option:
                valid = parseCount(optarg, 1, countLimit, settings.maxRuns);
                break;
            case run_time_limit_option:
                valid = parseCount(optarg, 1, countLimit, settings.runTimeLimitSeconds);
                break;
            case run_memory_limit_option:
                valid = parseBytes(optarg, settings.runMemoryLimit);
                break;
            case run_file_limit_option:
                valid = parseBytes(optarg, settings.runFileLimit);
                break;
            case workdir_quota_option:
                valid = parseBytes(optarg, settings.workdirQuota);
                break;
            case idle_timeout_option:
                valid = parseCount(optarg, 1, countLimit, settings.idleTimeoutSeconds);
                break;
            case isolate_option:
                settings.isolate = true;
                break;
            case check_option:
                check = true;
                break;
            case version_option:
                tools::print_version("kelvoserver");
            case max_pending_runs_option:
                valid = parseCount(optarg, 1, countLimit, settings.maxPendingRuns);
                break;
            case tool_env_option:
                valid = parseNames(optarg, settings.toolEnvironment);
                break;
            case tool_network_option:
                settings.toolNetwork = true;
                break;
            case run_tmp_size_option:
                valid = parseBytes(optarg, settings.runTmpSize);
                break;
            default:
                display_help();
                return Outcome::Usage;
        }
        if (!valid) {
            QString problem =
                QStringLiteral("invalid value '%1' for --%2")
                    .arg(QString::fromLocal8Bit(optarg), QLatin1String(optionName(option)));
            if (!why.isEmpty()) {
                problem += QStringLiteral(": ") + why;
            }
            settings.problems.append(problem);
        }
    }
    const int positional = argc - optind;
    if (positional == 2) {
        settings.hostAddress = QString::fromLocal8Bit(argv[optind]);
        settings.coreCount = QString::fromLocal8Bit(argv[optind + 1]);
    }
    if (check) {
        if (positional != 2) {
            settings.problems.append(
                QStringLiteral("two arguments are needed after the options: hostaddress coeurs"));
        }
        return Outcome::Check;
    }
    if (!settings.problems.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0],
                     settings.problems.first().toLocal8Bit().constData());
        display_help();
        return Outcome::Usage;
    }
    if (positional != 2) {
        display_help();
        return Outcome::Usage;
    }
    return Outcome::Serve;
}

ConnectionPolicy ServerSettings::connectionPolicy(const QString& sandboxProgram) const {
    ConnectionPolicy policy;
    policy.runTimeLimitSeconds = runTimeLimitSeconds;
    policy.runMemoryLimit = runMemoryLimit;
    policy.runFileLimit = runFileLimit;
    policy.workdirQuota = workdirQuota;
    policy.idleTimeoutSeconds = idleTimeoutSeconds;
    policy.isolate = isolate;
    policy.sandboxProgram = isolate ? sandboxProgram : QString();
    policy.maxPendingRuns = maxPendingRuns;
    policy.toolEnvironment = toolEnvironment;
    policy.toolNetwork = toolNetwork;
    // The run's /tmp holds no more than its working directory may.
    policy.runTmpSize = runTmpBytes();
    return policy;
}

}  // namespace kelvoserver
