/*
 * Tests assertion reporting: the report text and its backtrace, the handler stack, ignored and
 * disabled sites, tracer detection, the interactive dialog, settings that are not UTF-8, breaking
 * under a debugger, aborts, and the file of failing assertions. Cases that end the process or need
 * their own environment run a probe executable through runChild and check its output, error
 * stream, exit status or signal. In-process cases push handlers with HandlerScope and capture the
 * error stream through gtest.
 */
#include "base/core/AssertionFailedException.h"
#include "base/core/Assertions.h"
#include "base/core/Environment.h"
#include "ChildProcess.h"
#include "TempDirectory.h"
#include "../src/DebuggerDetection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace base::core::testing {

// A named frame the backtrace must show (outside the anonymous namespace, so that the test
// executable exports its name).
__attribute__((noinline)) std::string reportFromNamedFrame() {
    // The test looks for this function's own name in the backtrace. noinline keeps its frame from
    // being merged into the caller.
    return getAssertionErrorMessage(String("c"), String(), "f", "f.cpp", 1).getStdString();
}

}  // namespace base::core::testing

namespace base::core {
namespace {

using testing::ChildResult;
using testing::runChild;
using testing::TempDirectory;

// Reports begin with "Assertion failed in process " followed by this id.
std::string const PID = std::to_string(getProcessId());

// LeakSanitizer cannot run under a tracer; a sanitized probe skips it there.
std::string leakCheckOffUnderTracer() {
    // Appends detect_leaks=0 to any ASAN_OPTIONS already set, so a child run under strace or gdb
    // does not fail because of LeakSanitizer.
    char const* const options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0";
}

// Pushes a handler for one test and pops it again.
class HandlerScope {
public:
    // Handlers form a stack, and the most recently pushed one decides.
    explicit HandlerScope(AssertionFailedHandler handler) { pushAssertionFailedHandler(handler); }
    ~HandlerScope() { popAssertionFailedHandler(); }
};

// What assertionFailed returns and prints on the error stream.
struct Outcome {
    bool breaks;
    std::string err;
};

// A null ignore pointer is a site without its own ignore flag.
Outcome failWith(bool* ignore = nullptr) {
    ::testing::internal::CaptureStderr();
    bool const breaks = assertionFailed(String("x == 1"), String("x is off"), "void f()", "f.cpp", 12, ignore);
    return {breaks, ::testing::internal::GetCapturedStderr()};
}

TEST(Assertions, ReportNamesProcessConditionMessageLocationAndFunction) {
    std::string const report =
        getAssertionErrorMessage(String("x == 1"), String("x is off"), "void f()", "f.cpp", 12).getStdString();
    // The expected layout: the process line, a blank line, the condition and message, a blank
    // line, the location as file:line, the function, a blank line, then frame "0.    ".
    std::string const head = "Assertion failed in process " + PID
                             + "\n\nCondition: x == 1\nx is off\n\nLocation: f.cpp:12\nFunction: void f()\n\n0.    ";
    EXPECT_EQ(report.substr(0, head.size()), head);
    std::string const noMessage =
        getAssertionErrorMessage(String("c"), String(), "g", "g.cpp", 3).getStdString();
    // With an empty message, the condition line is followed directly by the blank line.
    EXPECT_EQ(noMessage.substr(0, noMessage.find("Function")),
              "Assertion failed in process " + PID + "\n\nCondition: c\n\nLocation: g.cpp:3\n");
}

TEST(Assertions, ReportEndsWithANumberedDemangledBacktrace) {
    std::string const report = testing::reportFromNamedFrame();
    // The trace begins after the blank line that comes before frame 0.
    std::string const trace = report.substr(report.find("\n\n0.    ") + 2);
    EXPECT_NE(trace.find(".    base::core::getAssertionErrorMessage(base::core::String const&"), std::string::npos)
        << trace;
    // GCC demangling marks a function that returns std::string with [abi:cxx11].
    EXPECT_NE(trace.find(".    base::core::testing::reportFromNamedFrame[abi:cxx11]()\n"), std::string::npos) << trace;
    std::regex const frameLine(R"(^\d+\.    .+$)");
    size_t lines = 0;
    // Every line must read "<n>.    <frame>", with n counting up from 0 in order.
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        EXPECT_TRUE(std::regex_match(trace.substr(start, end - start), frameLine)) << trace.substr(start, end - start);
        EXPECT_EQ(trace.substr(start, trace.find('.', start) - start), std::to_string(lines));
    }
    EXPECT_GE(lines, 3u);
}

TEST(Assertions, HandlersDecideWhetherToBreak) {
    {
        HandlerScope scope(doNothingOnAssertion);
        Outcome const outcome = failWith();
        EXPECT_FALSE(outcome.breaks);
        // rfind with position 0 returning 0 means the captured text begins with the report.
        EXPECT_EQ(outcome.err.rfind("Assertion failed in process " + PID + "\n\nCondition: x == 1", 0), 0u)
            << outcome.err;
    }
    {
        HandlerScope scope(breakOnAssertion);
        EXPECT_TRUE(failWith().breaks);
    }
}

TEST(Assertions, ThrowingHandlerCarriesTheReport) {
    HandlerScope scope(throwAssertionFailedExceptionOnAssertion);
    ::testing::internal::CaptureStderr();
    try {
        assertionFailed(String("x == 1"), String("x is off"), "void f()", "f.cpp", 12, nullptr);
        ADD_FAILURE() << "nothing thrown";
    } catch (AssertionFailedException const& e) {
        EXPECT_EQ(e.getMessage().getStdString().rfind("Assertion failed in process " + PID + "\n\nCondition: x == 1\nx is off", 0), 0u);
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(Assertions, TheTopOfTheStackDecides) {
    HandlerScope lower(breakOnAssertion);
    {
        HandlerScope upper(doNothingOnAssertion);
        EXPECT_FALSE(failWith().breaks);
    }
    // Once the upper scope has popped its handler, the lower one decides again.
    EXPECT_TRUE(failWith().breaks);
}

TEST(Assertions, AnIgnoredSiteIsReportedButNotHandled) {
    HandlerScope scope(breakOnAssertion);
    // A site whose ignore flag is already set is still reported, but no handler is asked, so it
    // does not break.
    bool ignored = true;
    Outcome const outcome = failWith(&ignored);
    EXPECT_FALSE(outcome.breaks);
    EXPECT_NE(outcome.err.find("Condition: x == 1"), std::string::npos);
}

int evaluations = 0;
bool countedFalse() {
    ++evaluations;
    return false;
}

// A handler that switches the calling site off through its ignore flag.
bool skipAlways(String const&, String const&, char const*, char const*, int, bool* ignore) {
    *ignore = true;
    return false;
}

// Every call goes through the same macro site, so the site's own state carries over from one call
// to the next.
void siteUnderTest() { BASE_CORE_ASSERT(countedFalse(), "site message"); }

TEST(Assertions, SiteSkipsItsCheckWhenAssertionsAreDisabled) {
    evaluations = 0;
    // With the global switch off, the condition is not evaluated at all and nothing is printed.
    ARE_ASSERTIONS_ENABLED = false;
    ::testing::internal::CaptureStderr();
    siteUnderTest();
    std::string const err = ::testing::internal::GetCapturedStderr();
    ARE_ASSERTIONS_ENABLED = true;
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(err, "");
}

TEST(Assertions, SiteSwitchedOffByItsHandlerIsReportedOnceAndThenSkipped) {
    evaluations = 0;
    HandlerScope scope(skipAlways);
    ::testing::internal::CaptureStderr();
    siteUnderTest();
    siteUnderTest();
    std::string const err = ::testing::internal::GetCapturedStderr();
    // One evaluation only: once the handler sets the site's flag, the second call skips the
    // condition entirely.
    EXPECT_EQ(evaluations, 1);
    EXPECT_NE(err.find("Condition: countedFalse()\nsite message\n\nLocation: "), std::string::npos) << err;
    EXPECT_NE(err.find("Function: void base::core::{anonymous}::siteUnderTest()"), std::string::npos) << err;
    // The site that was switched off is reported once more, with an "Assertion ignored:" prefix.
    EXPECT_NE(err.find("Assertion ignored: Assertion failed in process " + PID), std::string::npos) << err;
}

TEST(Assertions, DetectsATracerFromTheStatusFile) {
    TempDirectory dir;
    struct Case {
        char const* content;
        bool traced;
    };
    // The key is matched regardless of case and must be followed by a tab. A non-zero value means
    // traced, and 0 means not traced.
    Case const cases[] = {
        {"Name:\tx\nTracerPid:\t7\nUid:\t0\n", true},
        {"TracerPid:\t20\n", true},
        {"TracerPid:\t0\n", false},
        {"tracerpid:\t5\n", true},
        {"TracerPid: 5\n", false},  // a blank is not the tab of the key
        {"Name:\tx\n", false},
        {"TracerPid:\t0\nTracerPid:\t9\n", false},  // only the first such line counts
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.content);
        testing::writeFileBytes(dir.file("status"), c.content);
        EXPECT_EQ(tracerPidIsSet(dir.file("status").c_str()), c.traced);
    }
    // A status file that cannot be read counts as not traced.
    EXPECT_FALSE(tracerPidIsSet(dir.file("missing").c_str()));
}

TEST(Assertions, DetectsATracingDebuggerAtStartUp) {
    // The probe prints whether it sees a tracer, and strace serves as the tracer here.
    EXPECT_EQ(runChild({CORE_IO_PROBE, "traced"}).out, "not traced\n");
    ChildResult const traced =
        runChild({"strace", "-f", "-o", "/dev/null", CORE_IO_PROBE, "traced"}, {leakCheckOffUnderTracer()});
    EXPECT_EQ(traced.out, "traced\n") << traced.err;
}

TEST(Assertions, AsksTheUserOnlyWhenInteractiveAssertsIsTrue) {
    {
        HandlerScope scope(askUserIfEnvVarSetOnAssertion);
        // Without the variable, this handler neither asks nor breaks.
        EXPECT_FALSE(failWith().breaks);  // INTERACTIVE_ASSERTS is not set in tests
    }
    // A dialog program that answers "Skip" (exit status 101: the first button).
    TempDirectory dir;
    std::string const dialog = dir.file("dialog");
    // The script writes its arguments to a file next to itself and exits with 101, which the probe
    // takes as an answer that lets it go on.
    testing::writeFileBytes(dialog, "#!/bin/sh\necho \"$@\" > \"$0.args\"\nexit 101\n");
    ASSERT_EQ(::chmod(dialog.c_str(), 0755), 0);
    ChildResult const asked = runChild({CORE_IO_PROBE, "assert", "ask"},
                                       {"INTERACTIVE_ASSERTS=true", "MESSAGE_DIALOG_COMMAND=" + dialog});
    EXPECT_EQ(asked.out, "continued\n");
    // The dialog is asked with the title "Assertion Failed" among its arguments.
    EXPECT_NE(testing::readFileBytes(dialog + ".args").find("Assertion Failed"), std::string::npos);
    // When the dialog program is missing, the process still goes on after the report.
    ChildResult const notAsked = runChild({CORE_IO_PROBE, "assert", "ask"},
                                          {"INTERACTIVE_ASSERTS=True", "MESSAGE_DIALOG_COMMAND=" + dialog + "-missing"});
    EXPECT_EQ(notAsked.out, "continued\n");
}

// Settings that are not UTF-8 count as unset; a report still shows a program path that is not.
TEST(Assertions, TextThatIsNotUtf8NeverEndsTheProcess) {
    TempDirectory dir;
    // The folder name ends in the single byte 0xE9, which is not valid UTF-8 on its own.
    std::string const strangeFolder = dir.file("caf\xe9");
    ASSERT_EQ(::mkdir(strangeFolder.c_str(), 0755), 0);
    std::string const strangeProbe = strangeFolder + "/probe";
    // A copy of the probe is placed in that folder, so the program path shown in the backtrace
    // contains the same byte.
    testing::writeFileBytes(strangeProbe, testing::readFileBytes(CORE_IO_PROBE));
    ASSERT_EQ(::chmod(strangeProbe.c_str(), 0755), 0);
    std::string const ignored = "Ignoring environment variable ";
    std::string const notUtf8 = ": its value is not valid UTF-8\n";
    struct Case {
        char const* name;
        std::string program;
        char const* handler;
        std::vector<std::string> environment;
        std::string inError;
    };
    Case const cases[] = {
        {"failing-assertions file", CORE_IO_PROBE, "nothing", {"VEXMAR_CPP_ASSERTS_FILE=" + strangeFolder + "/asserts"},
         ignored + "VEXMAR_CPP_ASSERTS_FILE" + notUtf8},
        {"interactive switch", CORE_IO_PROBE, "ask", {"INTERACTIVE_ASSERTS=tru\xe9"}, ignored + "INTERACTIVE_ASSERTS" + notUtf8},
        {"program path in the backtrace", strangeProbe, "nothing", {}, "caf\u00e9/probe"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> environment = c.environment;
        // Every case except the first gets the bare variable name, the same form the death tests
        // pass when the report must reach the error stream.
        if (environment.empty() || environment[0].rfind("VEXMAR_CPP_ASSERTS_FILE=", 0) != 0)
            environment.push_back("VEXMAR_CPP_ASSERTS_FILE");
        ChildResult const result = runChild({c.program, "assert", c.handler}, environment);
        ASSERT_TRUE(result.exitedWith(0)) << result.status << result.err;
        EXPECT_NE(result.out.find("continued\n"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("Assertion failed in process "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.inError), std::string::npos) << result.err;
    }
    // The file setting that is not UTF-8 was ignored, so no file was created under it.
    EXPECT_FALSE(testing::existsNative(strangeFolder + "/asserts"));
}

TEST(Assertions, BreakStopsAtTheSiteInADebuggerAndContinuesAfterIt) {
    ChildResult const result = runChild({"gdb", "-q", "-batch", "-nx", "-ex", "run", "-ex", "bt 1", "-ex", "continue",
                                         "--args", CORE_IO_PROBE, "assert", "break"},
                                        {leakCheckOffUnderTracer()});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    // The program must stop with SIGTRAP in probeFailingSite, and after continue the probe must
    // still print "continued".
    std::regex const stop(R"(Program received signal SIGTRAP[^\n]*\n[^\n]* in probeFailingSite ?\([^]*\ncontinued\n)");
    EXPECT_TRUE(std::regex_search(result.out, stop)) << result.out;
    // Without a debugger the break instruction ends the process.
    EXPECT_TRUE(runChild({CORE_IO_PROBE, "assert", "break"}).killedBy(SIGTRAP));
}

// Cases below end the process (abort waits a second before SIGABRT), so they run in the probe.

TEST(AssertionsDeathTest, EmptyStackOrNullEntryAbortsAfterTheReport) {
    // The handlers "none", "null" and "abort" each end in SIGABRT with nothing on standard output,
    // and the assertion report comes before the abort report.
    for (char const* handler : {"none", "null", "abort"}) {
        SCOPED_TRACE(handler);
        ChildResult const result = runChild({CORE_IO_PROBE, "assert", handler}, {"VEXMAR_CPP_ASSERTS_FILE"});
        EXPECT_TRUE(result.killedBy(SIGABRT));
        EXPECT_EQ(result.out, "");
        size_t const report = result.err.find("Assertion failed in process ");
        size_t const abortReport = result.err.find("Abort in process ");
        ASSERT_NE(report, std::string::npos) << result.err;
        ASSERT_NE(abortReport, std::string::npos) << result.err;
        EXPECT_LT(report, abortReport);
        // The tab and newline in the message appear as written.
        EXPECT_NE(result.err.find("Condition: times < 0\nprobe\tmessage\nsecond line\n"), std::string::npos);
        EXPECT_NE(result.err.find(".    probeFailingSite(int)\n"), std::string::npos) << "backtrace names the site";
    }
}

TEST(AssertionsDeathTest, ReleaseCheckReportsThenAborts) {
    ChildResult const result = runChild({CORE_IO_PROBE, "release-check"}, {"VEXMAR_CPP_ASSERTS_FILE"});
    EXPECT_TRUE(result.killedBy(SIGABRT));
    std::string const abortHead = "Abort in process ";
    size_t const abortAt = result.err.find(abortHead);
    ASSERT_NE(abortAt, std::string::npos) << result.err;
    // The error stream starts with the assertion report, and the abort report follows with its own
    // message and location.
    EXPECT_EQ(result.err.rfind("Assertion failed in process ", 0), 0u) << result.err;
    std::string const abortReport = result.err.substr(abortAt);
    std::regex const head(R"(^Abort in process \d+\nrelease check\n\nLocation: probe\.cpp:7\n\n0\.    )");
    EXPECT_TRUE(std::regex_search(abortReport, head)) << abortReport;
}

TEST(AssertionsFile, RecordsFailuresInsteadOfReportingThem) {
    TempDirectory dir;
    std::string const path = dir.file("not/yet/there/asserts.tsv");  // the folders are created
    ChildResult const result = runChild({CORE_IO_PROBE, "assert", "none", "3"}, {"VEXMAR_CPP_ASSERTS_FILE=" + path});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    // The notice must match as printed, followed only by "continued".
    std::regex const notice(R"(^Failing assertions for  process \d+ will be written to )" + path + "\ncontinued\n$");
    EXPECT_TRUE(std::regex_match(result.out, notice)) << result.out;
    EXPECT_EQ(result.err, "");
    std::string const content = testing::readFileBytes(path);
    // Each record is tab-separated: a first field, a path ending in CoreIoProbe.cpp, the line, the
    // condition and the message. A tab or newline inside the message becomes a blank, so
    // "probe\tmessage\nsecond line" is stored as "probe message second line".
    std::regex const record(R"(\t[^\t\n]*CoreIoProbe\.cpp\t\d+\ttimes < 0\tprobe message second line\n)");
    auto const begin = std::sregex_iterator(content.begin(), content.end(), record);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 3) << content;
    // Three failures give exactly three lines, with no header.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
}

TEST(AssertionsFile, AbortStillRecordsReportsAndEnds) {
    TempDirectory dir;
    std::string const path = dir.file("asserts.tsv");
    // Existing content is kept: the record is appended after "earlier".
    testing::writeFileBytes(path, "earlier\n");
    ChildResult const result = runChild({CORE_IO_PROBE, "abort"}, {"VEXMAR_CPP_ASSERTS_FILE=" + path});
    EXPECT_TRUE(result.killedBy(SIGABRT));
    std::string const content = testing::readFileBytes(path);
    // An abort fills the condition field with "Abort".
    std::regex const record(R"(^earlier\n\t[^\t\n]*CoreIoProbe\.cpp\t\d+\tAbort\tFatal state: probe stopped\n$)");
    EXPECT_TRUE(std::regex_match(content, record)) << content;
    EXPECT_EQ(result.err.rfind("Abort in process ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nFatal state: probe stopped\n\nLocation: "), std::string::npos) << result.err;
}

TEST(AssertionsFile, UnderADebuggerRecordsAndStillReports) {
    TempDirectory dir;
    std::string const path = dir.file("asserts.tsv");
    // Under a tracer, a failure is both recorded in the file and reported on the error stream.
    ChildResult const result = runChild({"strace", "-f", "-o", "/dev/null", CORE_IO_PROBE, "assert", "nothing"},
                                        {"VEXMAR_CPP_ASSERTS_FILE=" + path, leakCheckOffUnderTracer()});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_NE(result.out.find("continued\n"), std::string::npos);
    EXPECT_NE(result.err.find("Assertion failed in process "), std::string::npos) << result.err;
    EXPECT_NE(testing::readFileBytes(path).find("\ttimes < 0\t"), std::string::npos);
}

TEST(AssertionsFile, EmptyOrUnusablePathTakesTheNormalPath) {
    // An empty value works like an unset one: the normal report, and no notice.
    ChildResult const empty = runChild({CORE_IO_PROBE, "assert", "nothing"}, {"VEXMAR_CPP_ASSERTS_FILE="});
    EXPECT_EQ(empty.out, "continued\n");
    EXPECT_EQ(empty.err.rfind("Assertion failed in process ", 0), 0u) << empty.err;

    TempDirectory dir;
    // A folder cannot be opened as a file. The error appears once, and both failures are then
    // reported normally.
    ChildResult const folder = runChild({CORE_IO_PROBE, "assert", "nothing", "2"},
                                        {"VEXMAR_CPP_ASSERTS_FILE=" + dir.path()});
    EXPECT_EQ(folder.out, "continued\n");
    std::string const error = "Error creating file for writing failing assertions to file " + dir.path()
                              + ": Could not open file \"" + dir.path() + "\" for writing: Is a directory\n";
    EXPECT_EQ(folder.err.rfind(error, 0), 0u) << folder.err;
    // Searching from offset 1 finds no second copy of the error.
    EXPECT_EQ(folder.err.find(error, 1), std::string::npos) << "the opening is not retried";
    size_t reports = 0;
    for (size_t at = 0; (at = folder.err.find("Assertion failed in process ", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 2u);
}

}  // namespace
}  // namespace base::core
