/*
 * Runs the central path for failed assertions and failed release checks. A report is built from
 * the process id, condition, message, location and a backtrace. It is recorded through
 * writeFailingAssertion, written to the error stream and passed to the handler on top of a stack,
 * which defaults to abortOnAssertion. A handler returns true to make the assertion site trap into
 * a debugger and false to continue. abort writes its own report, waits one second and then calls
 * std::abort.
 */
#include "base/core/Assertions.h"

#include "base/core/AssertionFailedException.h"
#include "base/core/Environment.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "base/core/Thread.h"
#include "Backtrace.h"
#include "FailingAssertionsFile.h"
#include "SystemText.h"

#include <cstdlib>
#include <deque>

namespace base::core {

// Global switch read by assertAt; when false, every assertion site returns before evaluating its
// report.
bool ARE_ASSERTIONS_ENABLED = true;

namespace {

// A thread may fail an assertion while the process exits: never destroyed.
std::deque<AssertionFailedHandler>& handlerStack() {
    static std::deque<AssertionFailedHandler>* const stack = new std::deque<AssertionFailedHandler>();
    return *stack;
}

}  // namespace

// The report reads "Assertion failed in process N", then "Condition: ...", the message on its own
// line if it is not empty, "Location: file:line", "Function: ...", and finally the backtrace.
String getAssertionErrorMessage(String const& condition, String const& message, char const* function,
                                char const* file, int line) {
    StringBuilder report;
    report + "Assertion failed in process " + getProcessId() + "\n\nCondition: " + condition;
    if (!message.isEmpty())
        report + "\n" + message;
    report + "\n\nLocation: " + file + ":" + line + "\nFunction: " + function + "\n\n";
    appendBacktrace(report);
    return String(report);
}

bool assertionFailed(String const& condition, String const& message, char const* function, char const* file,
                     int line, bool* ignore) {
    // When writeFailingAssertion reports true, the call returns false at once, with no report and
    // no handler.
    if (writeFailingAssertion(condition, message, file, line))
        return false;
    OutputStream* const err = getError();
    err->writeLine(getAssertionErrorMessage(condition, message, function, file, line));
    err->flush();
    // A site already marked ignored still has its report printed, but no handler is consulted.
    if (ignore && *ignore)
        return false;
    std::deque<AssertionFailedHandler> const& stack = handlerStack();
    // With no handler pushed, a failure aborts the process.
    AssertionFailedHandler const handler = stack.empty() ? abortOnAssertion : stack.back();
    // A null handler that was pushed explicitly also aborts.
    if (!handler)
        abort(message, file, line);
    return handler(condition, message, function, file, line, ignore);
}

void assertionIgnored(String const& condition, String const& message, char const* function, char const* file,
                      int line) {
    getError()->writeLine(StringBuilder() + "Assertion ignored: "
                          + getAssertionErrorMessage(condition, message, function, file, line));
}

void doNothing() {}

// Release checks bypass the handler stack and always abort after printing the report.
void releaseCheckFailed(String const& condition, String const& message, char const* function, char const* file,
                        int line) {
    OutputStream* const err = getError();
    err->writeLine(getAssertionErrorMessage(condition, message, function, file, line));
    err->flush();
    abort(message, file, line);
}

void abort(String const& message, char const* file, int line) {
    // The abort is recorded with "Abort" in place of a condition.
    writeFailingAssertion(String("Abort"), message, file, line);
    StringBuilder report;
    report + "Abort in process " + getProcessId();
    if (!message.isEmpty())
        report + "\n" + message;
    report + "\n\nLocation: " + file + ":" + line + "\n\n";
    appendBacktrace(report);
    report + "\n";
    OutputStream* const err = getError();
    err->writeString(report);
    err->flush();
    Thread::sleepFor(1.0);  // gives the report a moment to reach a log collector
    std::abort();
}

void pushAssertionFailedHandler(AssertionFailedHandler handler) { handlerStack().push_back(handler); }

void popAssertionFailedHandler() {
    std::deque<AssertionFailedHandler>& stack = handlerStack();
    if (!stack.empty())  // an unpaired pop leaves the default (abort) in place
        stack.pop_back();
}

// Never returns, since abort ends the process.
bool abortOnAssertion(String const&, String const& message, char const*, char const* file, int line, bool*) {
    abort(message, file, line);
}

// Returning true makes the assertion site trap.
bool breakOnAssertion(String const&, String const&, char const*, char const*, int, bool*) { return true; }

// Returning false lets execution continue past the failed assertion.
bool doNothingOnAssertion(String const&, String const&, char const*, char const*, int, bool*) { return false; }

bool askUserIfEnvVarSetOnAssertion(String const& condition, String const& message, char const* function,
                                   char const* file, int line, bool* ignore) {
    // Only the exact value "true" enables the dialog; any other value, or an unset variable,
    // continues without a break.
    if (getSettingEnvVar("INTERACTIVE_ASSERTS", nullptr).compareTo(String("true")) != 0)
        return false;
    return askUserOnAssertion(condition, message, function, file, line, ignore);
}

bool throwAssertionFailedExceptionOnAssertion(String const& condition, String const& message, char const* function,
                                              char const* file, int line, bool*) {
    throw AssertionFailedException(getAssertionErrorMessage(condition, message, function, file, line));
}

}  // namespace base::core
