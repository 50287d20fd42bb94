/*
 * Writes one formatted line per log call to standard output, dropping calls below a minimum
 * severity that is read once from the logLevel setting. Each line has a bracketed local timestamp
 * with milliseconds, an optional category and the severity name. ANSI colour sequences wrap the
 * line only when standard output is a terminal. logWithProcessTime adds the time since application
 * start to the message and logs it as info, with no category.
 */
#include "base/core/Log.h"

#include "base/core/Clock.h"
#include "base/core/Environment.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "SystemText.h"

#include <ctime>
#include <unistd.h>

namespace base::core {

namespace {

// Indexed by LogSeverity value, so the order must match the enum from debug to fatal; severityName
// and levelFromEnvironment both rely on it.
constexpr char const* SEVERITY_NAMES[] = {"debug", "trace", "info", "warning", "error", "fatal"};
constexpr char const* RESET_SEQUENCE = "\x1b[0m";

// ANSI foreground colours: cyan for trace, yellow for warning and red for error and fatal. Debug
// and info get the reset sequence, which leaves them in the terminal's default colour.
char const* colourSequence(LogSeverity severity) {
    switch (severity) {
    case trace: return "\x1b[36m";
    case warning: return "\x1b[33m";
    case error:
    case fatal: return "\x1b[31m";
    default: return RESET_SEQUENCE;
    }
}

// The whole lower-cased value must be a severity name; anything else (blanks around a name
// included) means info.
LogSeverity levelFromEnvironment() {
    // Lower-casing first lets "WARNING" and "Warning" both match "warning".
    String const value = getSettingEnvVar("logLevel", nullptr).asLowerCase();
    if (value.isBlank())
        return info;
    for (int32_t i = debug; i <= fatal; ++i)
        if (value == SEVERITY_NAMES[i])
            return static_cast<LogSeverity>(i);
    return info;
}

// Read once when the library is loaded (the initialiser below), never changed afterwards.
LogSeverity currentLevel() {
    static LogSeverity const level = levelFromEnvironment();
    return level;
}

struct LogLevelInitialiser {
    LogLevelInitialiser() { currentLevel(); }
} const logLevelInitialiser;

bool standardOutputIsTerminal() {
    // Cached on first use, so every line makes the same colour choice.
    static bool const terminal = ::isatty(1) == 1;
    return terminal;
}

// Only the last three decimal digits, zero-padded: 7 gives 0, 0, 7 and so "007", while 1234 gives
// "234".
void appendThreeDigits(StringBuilder& text, long value) {
    text.append(Char('0' + value / 100 % 10));
    text.append(Char('0' + value / 10 % 10));
    text.append(Char('0' + value % 10));
}

}  // namespace

char const* severityName(LogSeverity severity) {
    uint32_t const index = static_cast<uint32_t>(severity);
    return index <= fatal ? SEVERITY_NAMES[index] : "???";
}

void log(String const& category, LogSeverity severity, String const& message) {
    // Both filters come before any clock read, formatting or lock.
    if (currentLevel() > severity || message.isBlank())
        return;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    time_t const seconds = now.tv_sec;
    tm local;
    ::localtime_r(&seconds, &local);

    bool const terminal = standardOutputIsTerminal();
    StringBuilder line;
    if (terminal)
        line.append(colourSequence(severity));
    // The date and time fields have no leading zeros: minute 4 prints as "4", not "04".
    line + "[" + (local.tm_year + 1900) + "-" + (local.tm_mon + 1) + "-" + local.tm_mday + " " + local.tm_hour + ":"
        + local.tm_min + ":" + local.tm_sec + ".";
    // Nanoseconds divided by a million give milliseconds in 0..999; 123456789 ns becomes "123".
    appendThreeDigits(line, now.tv_nsec / 1000000);
    if (!category.isBlank())
        line + " " + category;
    line + " " + severityName(severity) + "] " + message;
    // The reset after the message keeps the colour from running into later output.
    if (terminal)
        line.append(RESET_SEQUENCE);
    getOut()->writeLine(line);
}

void logWithProcessTime(String const& message) {
    log(String(), info, StringBuilder() + getTimeMicrosSinceApplicationStartFormatted() + " " + message);
}

}  // namespace base::core
