/*
 * Tests the assertion dialog and the general message dialog by putting fake gxmessage and
 * launch-debugger scripts first on the search path. The InteractiveAssertion tests call
 * askUserOnAssertion in this process, with the fake environment applied through ScopedEnvironment.
 * The ConsoleDialog tests run the IPC probe as a child with its own standard input, so the
 * numbered console menu can be answered. In these tests an exit status of 101 picks the first
 * button, 102 the second, and so on. Any other status (1, 255, or a number past the last button)
 * makes the code fall back to the console menu.
 */
#include "base/core/MessageDialog.h"

#include "base/core/AssertionFailedException.h"
#include "base/core/Assertions.h"
#include "base/core/Environment.h"

#include "ChildProcess.h"
#include "TempDirectory.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::ChildResult;
using testing::TempDirectory;
using testing::readFileBytes;
using testing::runChild;
using testing::writeFileBytes;

// Stand-ins for the message-dialog program ("gxmessage") and "launch-debugger" on the search
// path. The dialog records each call's arguments (one file per argument) and exits with the next
// status of $DIALOG_STATUSES (1 once they are used up); launch-debugger records its arguments.
class FakePrograms {
public:
    FakePrograms() {
        // The call number n comes from the calls file (0 if there is none); each argument goes
        // into its own file, the counter is raised, and field n+1 of $DIALOG_STATUSES becomes the
        // exit status.
        writeProgram("gxmessage",
                     "#!/bin/sh\n"
                     "n=$(cat \"$FAKE_DIR/calls\" 2>/dev/null || echo 0)\n"
                     "i=0\n"
                     "for a in \"$@\"; do printf '%s' \"$a\" > \"$FAKE_DIR/call$n.arg$i\"; i=$((i+1)); done\n"
                     "echo $((n+1)) > \"$FAKE_DIR/calls\"\n"
                     "s=$(echo $DIALOG_STATUSES | cut -d' ' -f$((n+1)))\n"
                     "exit ${s:-1}\n");
        writeProgram("launch-debugger", "#!/bin/sh\necho \"$@\" >> \"$FAKE_DIR/debugger\"\n");
    }

    // The environment of a child (or of this process) that finds the fakes.
    std::vector<std::string> environment(std::string const& statuses) const {
        // The fakes' folder comes first on PATH, so they are found before any real program. The
        // bare MESSAGE_DIALOG_COMMAND unsets that variable, so the default program name is used.
        return {"FAKE_DIR=" + mFolder.path(), "DIALOG_STATUSES=" + statuses,
                "PATH=" + mFolder.path() + ":" + std::getenv("PATH"), "MESSAGE_DIALOG_COMMAND"};
    }

    int calls() const { return std::atoi(readFileBytes(mFolder.file("calls")).c_str()); }
    std::vector<std::string> arguments(int call) const {
        std::vector<std::string> args;
        // Reads call<n>.arg0, arg1 and so on, stopping at the first missing file, so a call that
        // never happened gives an empty vector.
        for (int i = 0;; ++i) {
            std::string const file = mFolder.file("call" + std::to_string(call) + ".arg" + std::to_string(i));
            struct stat status;
            if (stat(file.c_str(), &status) != 0)
                return args;
            args.push_back(readFileBytes(file));
        }
    }
    std::string debuggerLaunches() const { return readFileBytes(mFolder.file("debugger")); }
    // launch-debugger is started without waiting: its record appears some time after.
    std::string waitForDebuggerLaunch() const {
        testing::waitFor([&] { return !debuggerLaunches().empty(); });
        return debuggerLaunches();
    }
    std::string path() const { return mFolder.path(); }

private:
    void writeProgram(std::string const& name, std::string const& text) {
        writeFileBytes(mFolder.file(name), text);
        // Without the execute bit the fake could not be started from the search path.
        chmod(mFolder.file(name).c_str(), 0755);
    }
    TempDirectory mFolder;
};

// Applies a child-style environment to this process for one test and restores it afterwards.
class ScopedEnvironment {
public:
    // Uses the same convention as the children: "NAME=value" sets a variable and a bare "NAME"
    // unsets it. Each old value is saved, together with whether it was set, so the destructor can
    // put it back or remove it again.
    explicit ScopedEnvironment(std::vector<std::string> const& changes) {
        for (std::string const& change : changes) {
            std::string::size_type const equals = change.find('=');
            std::string const name = change.substr(0, equals);
            char const* old = std::getenv(name.c_str());
            mSaved.push_back({name, old ? old : "", old != nullptr});
            if (equals == std::string::npos)
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), change.substr(equals + 1).c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (Saved const& saved : mSaved) {
            if (saved.wasSet)
                setenv(saved.name.c_str(), saved.value.c_str(), 1);
            else
                unsetenv(saved.name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> mSaved;
};

std::string pid() { return std::to_string(getProcessId()); }

struct AskResult {
    bool breaks = false;
    bool thrown = false;
    bool ignored = false;
};

// Runs the assertion dialog in this process. A true return is recorded as breaks, an
// AssertionFailedException as thrown, and the ignore flag only when withIgnore passes its address.
// Passing nullptr removes the Skip Always button.
AskResult askWithStatuses(FakePrograms const& fakes, std::string const& statuses, bool withIgnore) {
    ScopedEnvironment const environment(fakes.environment(statuses));
    AskResult result;
    try {
        result.breaks = askUserOnAssertion(String("x == 1"), String("the message"), "void f()", "f.cpp", 7,
                                           withIgnore ? &result.ignored : nullptr);
    } catch (AssertionFailedException const& e) {
        result.thrown = true;
        EXPECT_TRUE(e.getMessage().startsWith(String("Assertion failed in process ")));
    }
    return result;
}

class InteractiveAssertion : public ::testing::Test {
protected:
    // debuggerAttached is global state, so it is cleared on both sides to keep a test that sets it
    // from affecting the next one.
    void SetUp() override { debuggerAttached = false; }
    void TearDown() override { debuggerAttached = false; }
    FakePrograms fakes;
};

TEST_F(InteractiveAssertion, StartsGxmessageWithTheDocumentedArguments) {
    askWithStatuses(fakes, "101", true);
    std::vector<std::string> const args = fakes.arguments(0);
    // Nine arguments: the geometry, title, buttons and default options, each with its value, then
    // the message text.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0], "-geometry");
    EXPECT_EQ(args[1], "800x400");
    EXPECT_EQ(args[2], "-title");
    EXPECT_EQ(args[3], "Assertion Failed (pid = " + pid() + ")");
    EXPECT_EQ(args[4], "-buttons");
    EXPECT_EQ(args[5], "Skip,Skip Always,Throw,Abort,Break");
    EXPECT_EQ(args[6], "-default");
    EXPECT_EQ(args[7], "Break");
    EXPECT_EQ(args[8].rfind("Assertion failed in process " + pid() + "\n\nCondition: x == 1\nthe message", 0), 0u)
        << args[8];
}

TEST_F(InteractiveAssertion, ExitStatusSelectsTheButton) {
    AskResult const skip = askWithStatuses(fakes, "101", true);
    EXPECT_FALSE(skip.breaks || skip.thrown || skip.ignored);
    AskResult const skipAlways = askWithStatuses(fakes, "102", true);
    EXPECT_TRUE(skipAlways.ignored);
    EXPECT_FALSE(skipAlways.breaks || skipAlways.thrown);
    EXPECT_TRUE(askWithStatuses(fakes, "103", true).thrown);
    debuggerAttached = true;
    // With debuggerAttached already true, Break returns at once without the attach dialog.
    EXPECT_TRUE(askWithStatuses(fakes, "105", true).breaks);
    // Without an ignore flag there is no Skip Always: 102 is Throw and 104 Break.
    EXPECT_TRUE(askWithStatuses(fakes, "102", false).thrown);
    EXPECT_TRUE(askWithStatuses(fakes, "104", false).breaks);
    // Call 5 is the sixth dialog, the one shown without an ignore flag.
    EXPECT_EQ(fakes.arguments(5)[5], "Skip,Throw,Abort,Break");
    // Only the assertion dialogs were shown: the debugger was already attached.
    EXPECT_EQ(fakes.calls(), 6);
}

TEST_F(InteractiveAssertion, BreakAsksToAttachADebugger) {
    EXPECT_TRUE(askWithStatuses(fakes, "105 102", true).breaks);  // then Break: attached by hand
    EXPECT_TRUE(debuggerAttached);
    std::vector<std::string> const args = fakes.arguments(1);
    ASSERT_EQ(args.size(), 9u);
    // The second dialog, which offers to attach a debugger, is smaller than the assertion dialog.
    EXPECT_EQ(args[1], "400x300");
    EXPECT_EQ(args[3], "Attach debugger (pid = " + pid() + ")");
    EXPECT_EQ(args[5], "Abort,Break,Launch Debugger,Continue");
    EXPECT_EQ(args[7], "Launch Debugger");
    EXPECT_EQ(args[8], "You can now attach a debugger to process " + pid()
                           + ":\n\nClick Break if you have manually attached a debugger to this process\n\nClick "
                             "Launch Debugger to launch a debugger and connect to this process.\n\nNote: Launch "
                             "Debugger requires that a script 'launch-debugger' be present on your path and accepts "
                             "the pid as first argument.");
}

TEST_F(InteractiveAssertion, LaunchDebuggerStartsTheScriptAndWaitsForConfirmation) {
    // 105 is Break, 103 the third button of the attach dialog (Launch Debugger), and 101 is Ok in
    // the waiting dialog.
    EXPECT_TRUE(askWithStatuses(fakes, "105 103 101", true).breaks);  // Launch Debugger, then Ok
    EXPECT_TRUE(debuggerAttached);
    EXPECT_EQ(fakes.waitForDebuggerLaunch(), pid() + "\n");
    std::vector<std::string> const waiting = fakes.arguments(2);
    // The waiting dialog has no default button, so the -default pair is missing.
    ASSERT_EQ(waiting.size(), 7u);  // no -default
    EXPECT_EQ(waiting[3], "Waiting for debugger to connect (pid = " + pid() + ")");
    EXPECT_EQ(waiting[5], "Ok,Cancel");
    EXPECT_EQ(waiting[6], "Click ok once the debugger has attached itself");
}

TEST_F(InteractiveAssertion, CancelAsksAgainAndContinueBreaksWithoutADebugger) {
    // Launch Debugger, Cancel, then Continue: the site still breaks.
    EXPECT_TRUE(askWithStatuses(fakes, "105 103 102 104", true).breaks);
    // 102 is Cancel in the waiting dialog, which shows the attach dialog again, and 104 is
    // Continue there. That makes four dialogs, and no debugger counts as attached.
    EXPECT_FALSE(debuggerAttached);
    EXPECT_EQ(fakes.calls(), 4);
}

// The console fallback runs in a probe with its own standard input.
ChildResult dialogOnConsole(FakePrograms const& fakes, std::vector<std::string> const& arguments,
                            std::string const& input, std::string const& statuses = "1") {
    // The probe's "dialog" mode takes a title, a default code and then label and code pairs; "-"
    // means no title or no default. It prints "result" followed by the chosen code.
    std::vector<std::string> argv{CORE_IPC_PROBE, "dialog"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runChild(argv, fakes.environment(statuses), input);
}

bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

std::string const kMenu = "    1: Yes\n    2: No\n    3: Maybe\n";
std::vector<std::string> const kThreeButtons{"Yes", "10", "No", "20", "Maybe", "30"};

std::vector<std::string> dialogArguments(std::string const& title, std::string const& defaultCode,
                                         std::vector<std::string> const& buttons) {
    std::vector<std::string> arguments{title, defaultCode};
    arguments.insert(arguments.end(), buttons.begin(), buttons.end());
    return arguments;
}

TEST(ConsoleDialog, BadExitStatusFallsBackToTheNumberedMenu) {
    FakePrograms fakes;
    // Status 1, status 255, and status 104 with only three buttons all fall back to the console
    // menu. A title is printed first, with a blank line after it.
    for (std::string const status : {"1", "255", "104"}) {
        SCOPED_TRACE(status);
        ChildResult const result = dialogOnConsole(fakes, dialogArguments("Question", "-", kThreeButtons), "2\n", status);
        EXPECT_EQ(result.err, "gxmessage returned a bad exit code\n");
        EXPECT_EQ(result.out, "Question\n\nThe message\n" + kMenu + "result 20\n");
    }
}

TEST(ConsoleDialog, GoodExitStatusNeedsNoConsole) {
    FakePrograms fakes;
    // 103 picks the third button, Maybe, whose code is 30, so nothing is read from the console.
    ChildResult const result = dialogOnConsole(fakes, dialogArguments("-", "-", kThreeButtons), "", "103");
    EXPECT_EQ(result.out, "result 30\n");
    EXPECT_EQ(result.err, "");
}

TEST(ConsoleDialog, CommandWithArgumentsIsOneProgramNameAndFails) {
    FakePrograms fakes;
    std::vector<std::string> environment = fakes.environment("101");
    // The value is taken as a single program name, space included, so it cannot be run and the
    // console menu answers instead.
    environment.push_back("MESSAGE_DIALOG_COMMAND=gxmessage -x");
    ChildResult const result = runChild({CORE_IPC_PROBE, "dialog", "-", "-", "Yes", "10", "No", "20"}, environment, "1\n");
    EXPECT_EQ(result.err, "gxmessage -x returned a bad exit code\n");
    EXPECT_TRUE(contains(result.out, "result 10\n")) << result.out;
}

TEST(ConsoleDialog, ACommandThatIsNotUtf8CountsAsUnset) {
    FakePrograms fakes;
    std::vector<std::string> environment = fakes.environment("101");
    // The invalid value is ignored, so the default fake gxmessage runs and its 101 picks Yes.
    environment.push_back("MESSAGE_DIALOG_COMMAND=gx\xe9");
    ChildResult const result = runChild({CORE_IPC_PROBE, "dialog", "-", "-", "Yes", "10", "No", "20"}, environment);
    EXPECT_EQ(result.err, "Ignoring environment variable MESSAGE_DIALOG_COMMAND: its value is not valid UTF-8\n");
    EXPECT_EQ(result.out, "result 10\n");  // the fake gxmessage answered
}

TEST(ConsoleDialog, InvalidInputAsksAgain) {
    FakePrograms fakes;
    ChildResult const result =
        dialogOnConsole(fakes, dialogArguments("-", "-", kThreeButtons), "0\n9\nabc\n\n3\n");
    EXPECT_EQ(result.out, "The message\n" + kMenu + "Please enter a valid choice\n" + kMenu
                              + "Please enter a valid choice\n" + kMenu + "Invalid choice: Invalid number: abc\n"
                              + kMenu + "Invalid choice: Invalid number: \n" + kMenu + "result 30\n");
}

TEST(ConsoleDialog, EmptyLineTakesTheDefault) {
    FakePrograms fakes;
    // With a default code of 20, an empty line picks No.
    ChildResult const result = dialogOnConsole(fakes, dialogArguments("-", "20", kThreeButtons), "\n");
    EXPECT_EQ(result.out, "The message\n" + kMenu + "result 20\n");
}

TEST(ConsoleDialog, EndOfInputStopsAskingAndTakesTheDefaultOrTheFirstButton) {
    FakePrograms fakes;
    ChildResult const withDefault = dialogOnConsole(fakes, dialogArguments("-", "30", kThreeButtons), "");
    EXPECT_EQ(withDefault.out, "The message\n" + kMenu + "result 30\n");
    // After the unparsable "abc", input ends without a default, so the first button's code 10 is
    // used.
    ChildResult const withoutDefault = dialogOnConsole(fakes, dialogArguments("-", "-", kThreeButtons), "abc");
    EXPECT_EQ(withoutDefault.out, "The message\n" + kMenu + "Invalid choice: Invalid number: abc\n" + kMenu
                                      + "result 10\n");
}

TEST(ConsoleDialog, SingleButtonWaitsForEnter) {
    FakePrograms fakes;
    // With one button any line continues and gives its code 5; with no buttons at all the result
    // is 0.
    ChildResult const result = dialogOnConsole(fakes, {"Note", "-", "Ok", "5"}, "anything\n");
    EXPECT_EQ(result.out, "Note\n\nThe message\nPress enter to continue\nresult 5\n");
    ChildResult const none = dialogOnConsole(fakes, {"-", "-"}, "");
    EXPECT_EQ(none.out, "The message\nPress enter to continue\nresult 0\n");
}

TEST(ConsoleDialog, AssertionMenuBreaksAndContinues) {
    FakePrograms fakes;
    // In the assertion menu 5 is Break, and in the attach menu 4 is Continue, so no debugger is
    // launched.
    ChildResult const result = runChild({CORE_IPC_PROBE, "ask-user", "with"}, fakes.environment("1"), "5\n4\n");
    EXPECT_TRUE(contains(result.out, "    1: Skip\n    2: Skip Always\n    3: Throw\n    4: Abort\n    5: Break\n"));
    EXPECT_TRUE(contains(result.out, "    1: Abort\n    2: Break\n    3: Launch Debugger\n    4: Continue\n"));
    EXPECT_TRUE(contains(result.out, "result break\n")) << result.out;
    EXPECT_EQ(fakes.debuggerLaunches(), "");
}

TEST(ConsoleDialog, AssertionAtEndOfInputLaunchesTheDebuggerOnceAndStops) {
    FakePrograms fakes;
    ChildResult const result = runChild({CORE_IPC_PROBE, "ask-user", "with"}, fakes.environment("1"), "");
    EXPECT_TRUE(result.exitedWith(0));
    // Break (the default), Launch Debugger (the default), then Ok (the first button).
    EXPECT_TRUE(contains(result.out, "result break attached\n")) << result.out;
    std::string const waiting = "Waiting for debugger to connect\n\n";
    std::string::size_type const first = result.out.find(waiting);
    EXPECT_NE(first, std::string::npos);
    // A second waiting dialog would mean the debugger had been launched again.
    EXPECT_EQ(result.out.find(waiting, first + 1), std::string::npos) << "the debugger was launched again";
    std::string const launches = fakes.waitForDebuggerLaunch();
    // Exactly one line in the record means launch-debugger ran once.
    EXPECT_EQ(std::count(launches.begin(), launches.end(), '\n'), 1) << launches;
}

TEST(ConsoleDialog, AbortChoiceEndsTheProcess) {
    FakePrograms fakes;
    // Status 104 picks the fourth button of the assertion dialog, Abort, which ends the child with
    // SIGABRT after a message on standard error.
    ChildResult const result = runChild({CORE_IPC_PROBE, "ask-user", "with"}, fakes.environment("104"), "");
    EXPECT_TRUE(result.killedBy(SIGABRT));
    EXPECT_TRUE(contains(result.err, "Abort in process ")) << result.err;
}

}  // namespace
}  // namespace base::core
