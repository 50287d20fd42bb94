/*
 * Checks the logger by running the I/O probe in child processes and matching what it writes. The
 * environment variable logLevel sets which severities are written; the tests also check the format
 * of the time stamp, the optional category, terminal colours and the time-since-start prefix.
 * severityName is also called directly. The probe's "log" mode takes pairs of severity number and
 * message, and each test reads back the message letters or whole lines.
 */
#include "base/core/Log.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::ChildResult;
using testing::runChild;

// The probe logs one line per severity 0 to 6 whose message is the severity's letter.
std::vector<std::string> const EVERY_SEVERITY = {CORE_IO_PROBE, "log", "0", "d", "1", "t", "2", "i", "3", "w",
                                                 "4", "e", "5", "f", "6", "q"};

// The message letters of the lines written, in order.
std::string messagesOf(std::string const& output) {
    std::string letters;
    // Matches the "] " that ends each line's header, followed by a one-letter message, and
    // captures that letter; only single-character messages are counted.
    std::regex const line(R"(\] (\w)\n)");
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        letters += (*it)[1].str();
    return letters;
}

TEST(Log, FiltersByTheLevelReadFromTheEnvironment) {
    struct Case {
        char const* setting;  // nullptr: unset
        char const* written;
    };
    // An unset, blank or unknown level falls back to info. Level names are matched without regard
    // to case, but not trimmed, so " warning" counts as unknown. Severity 6 ('q') is above fatal,
    // so it passes every level.
    Case const cases[] = {
        {nullptr, "iwefq"},  {"", "iwefq"},        {" \t", "iwefq"},      {"verbose", "iwefq"},
        {"WARNING", "wefq"}, {"wArNiNg", "wefq"},  {" warning", "iwefq"}, {"trace", "tiwefq"},
        {"debug", "dtiwefq"}, {"fatal", "fq"},     {"error", "efq"},      {"info", "iwefq"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        // The bare name, without "=", is the unset case.
        std::string const setting = c.setting ? std::string("logLevel=") + c.setting : "logLevel";
        ChildResult const result = runChild(EVERY_SEVERITY, {setting});
        ASSERT_TRUE(result.exitedWith(0)) << result.err;
        EXPECT_EQ(messagesOf(result.out), c.written);
    }
}

TEST(Log, ALevelThatIsNotUtf8CountsAsUnset) {
    // Each value is invalid UTF-8; the level falls back to the default, and the warning goes to
    // standard error.
    for (char const* setting : {"\xff", "\xc0\xaf", "d\xe9" "bug"}) {
        SCOPED_TRACE(setting);
        ChildResult const result = runChild(EVERY_SEVERITY, {std::string("logLevel=") + setting});
        ASSERT_TRUE(result.exitedWith(0)) << result.status << result.err;
        EXPECT_EQ(messagesOf(result.out), "iwefq");
        EXPECT_EQ(result.err, "Ignoring environment variable logLevel: its value is not valid UTF-8\n");
    }
}

// The number groups of a line: year, month, day, hour, minute, second, milliseconds.
TEST(Log, WritesTheDateWithoutLeadingZerosAndThreeDigitMilliseconds) {
    time_t const before = std::time(nullptr);
    // With TZ=UTC the printed fields can be turned back into a time_t with timegm and compared
    // with the clock readings taken around the run.
    ChildResult const result = runChild({CORE_IO_PROBE, "log", "3", "the message"}, {"TZ=UTC", "logLevel"});
    time_t const after = std::time(nullptr);
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    std::smatch m;
    std::regex const format(R"(^\[(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d{3}) warning\] the message\n$)");
    ASSERT_TRUE(std::regex_match(result.out, m, format)) << result.out;
    for (int group = 1; group <= 6; ++group)
        EXPECT_TRUE(m[group].str() == "0" || m[group].str()[0] != '0') << "padded: " << m[group];
    tm stamp{};
    stamp.tm_year = std::stoi(m[1]) - 1900;
    stamp.tm_mon = std::stoi(m[2]) - 1;
    stamp.tm_mday = std::stoi(m[3]);
    stamp.tm_hour = std::stoi(m[4]);
    stamp.tm_min = std::stoi(m[5]);
    stamp.tm_sec = std::stoi(m[6]);
    // Milliseconds are left out, so the logged second must lie between the whole seconds read
    // before and after the run.
    time_t const logged = ::timegm(&stamp);
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
}

TEST(Log, PutsACategoryBetweenTimeAndSeverity) {
    std::regex const withCategory(R"(^\[[-0-9: .]+ cat warning\] msg\n$)");
    ChildResult const tagged = runChild({CORE_IO_PROBE, "log-category", "cat", "3", "msg"}, {"logLevel"});
    EXPECT_TRUE(std::regex_match(tagged.out, withCategory)) << tagged.out;
    std::regex const without(R"(^\[[-0-9:]+ [0-9:]+\.[0-9]{3} warning\] msg\n$)");
    // A blank category is treated as no category, and the header goes straight from the time to
    // the severity.
    ChildResult const blank = runChild({CORE_IO_PROBE, "log-category", " \t", "3", "msg"}, {"logLevel"});
    EXPECT_TRUE(std::regex_match(blank.out, without)) << blank.out;
}

TEST(Log, BlankMessagesWriteNothingEvenWhenFatal) {
    ChildResult const result =
        runChild({CORE_IO_PROBE, "log", "5", "", "5", " \t\r\n ", "6", "\n"}, {"logLevel=debug"});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Log, NamesUnknownSeverities) {
    EXPECT_STREQ(severityName(debug), "debug");
    EXPECT_STREQ(severityName(warning), "warning");
    EXPECT_STREQ(severityName(fatal), "fatal");
    EXPECT_STREQ(severityName(LogSeverity(6)), "???");
    EXPECT_STREQ(severityName(LogSeverity(-1)), "???");
    ChildResult const result = runChild({CORE_IO_PROBE, "log", "6", "q"}, {"logLevel"});
    EXPECT_NE(result.out.find(" ???] q\n"), std::string::npos) << result.out;
}

TEST(Log, ColoursLinesOnlyOnATerminal) {
    std::string command = std::string(CORE_IO_PROBE);
    // The arguments are joined into one command line for script; none of them contains a space.
    for (size_t i = 1; i < EVERY_SEVERITY.size(); ++i)
        command += " " + EVERY_SEVERITY[i];
    // script gives the probe a terminal as standard output.
    ChildResult const terminal = runChild({"script", "-qec", command, "/dev/null"}, {"logLevel=debug"});
    ASSERT_TRUE(terminal.exitedWith(0)) << terminal.err;
    struct Colour {
        char letter;
        char const* sequence;
    };
    Colour const colours[] = {{'d', "\x1b[0m"},  {'t', "\x1b[36m"}, {'i', "\x1b[0m"}, {'w', "\x1b[33m"},
                              {'e', "\x1b[31m"}, {'f', "\x1b[31m"}, {'q', "\x1b[0m"}};
    for (Colour const& c : colours) {
        SCOPED_TRACE(c.letter);
        // c.sequence + 2 skips the escape and '[' that the pattern already starts with. The line
        // must close with the reset code, and \r? allows for the terminal turning \n into \r\n.
        std::regex const line(std::string("\\x1b\\[") + (c.sequence + 2) + "\\[[^\\]]+\\] " + c.letter
                              + "\\x1b\\[0m\\r?\\n");
        EXPECT_TRUE(std::regex_search(terminal.out, line)) << terminal.out;
    }
    ChildResult const pipe = runChild(EVERY_SEVERITY, {"logLevel=debug"});
    EXPECT_EQ(messagesOf(pipe.out), "dtiwefq");
    // Output to a pipe carries no escape character at all.
    EXPECT_EQ(pipe.out.find('\x1b'), std::string::npos);
}

TEST(Log, PrefixesTheTimeSinceStart) {
    ChildResult const result = runChild({CORE_IO_PROBE, "log-process-time", "started"}, {"logLevel"});
    // After the normal header, the line carries an hours:minutes:seconds prefix with the time
    // since the process started.
    std::regex const line(R"(^\[[-0-9: .]+ info\] \[0:0:\d+\.\d+\] started\n$)");
    EXPECT_TRUE(std::regex_match(result.out, line)) << result.out;
}

}  // namespace
}  // namespace base::core
