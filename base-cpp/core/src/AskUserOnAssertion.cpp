/*
 * Asks the user how to handle a failed assertion through a message dialog offering Skip, Skip
 * Always, Throw, Abort or Break. A true result tells the assertion site to execute a breakpoint
 * trap; before that, Break leads to a loop that helps attach a debugger, either by hand or through
 * a launch-debugger script given the process id. The shared debuggerAttached flag means the attach
 * prompt is shown only until one attach succeeds.
 */
#include "base/core/AssertionFailedException.h"
#include "base/core/Assertions.h"
#include "base/core/Environment.h"
#include "base/core/MessageDialog.h"
#include "base/core/OutputStream.h"
#include "base/core/ProcessException.h"
#include "base/core/ProcessExecution.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"

#include <cstdlib>

namespace base::core {

namespace {

// These values are the button ids given to addButton and compared with the result of show().
enum AssertionChoice { SKIP = 0, SKIP_ALWAYS = 1, THROW = 2, ABORT = 3, BREAK = 4 };
enum AttachChoice { ATTACH_ABORT = 0, ATTACH_BREAK = 1, ATTACH_LAUNCH_DEBUGGER = 2, ATTACH_CONTINUE = 3 };

// Appended right after the process id in the attach prompt.
char const* const ATTACH_DEBUGGER_TEXT =
    ":\n\nClick Break if you have manually attached a debugger to this process\n\nClick Launch Debugger to launch a "
    "debugger and connect to this process.\n\nNote: Launch Debugger requires that a script 'launch-debugger' be "
    "present on your path and accepts the pid as first argument.";

// On a ProcessException the error is written and debuggerAttached stays false, so the attach loop
// asks again; otherwise only Ok in the waiting dialog marks the debugger as attached.
void launchDebugger() {
    try {
        exec({String("launch-debugger"), String::fromInt(getProcessId(), 10)});
    } catch (ProcessException const& e) {
        getError()->writeLine(StringBuilder() + "Error launching debugger" + e.getMessage());
        debuggerAttached = false;
        return;
    }
    MessageDialog waiting;
    waiting.setTitle(String("Waiting for debugger to connect"));
    waiting.setMessage(String("Click ok once the debugger has attached itself"));
    waiting.addButton(String("Ok"), 0);
    waiting.addButton(String("Cancel"), 1);
    debuggerAttached = waiting.show() == 0;
}

// Helps attach a debugger; the site breaks afterwards in every case but Abort.
bool breakIntoDebugger() {
    // Repeats until a debugger is marked attached, the user picks Continue, or console input has
    // ended; Abort ends the process at once.
    while (!debuggerAttached) {
        MessageDialog attach;
        attach.setTitle(String("Attach debugger"));
        attach.setMessage(StringBuilder() + "You can now attach a debugger to process " + getProcessId()
                          + ATTACH_DEBUGGER_TEXT);
        attach.addButton(String("Abort"), ATTACH_ABORT);
        attach.addButton(String("Break"), ATTACH_BREAK);
        attach.addButton(String("Launch Debugger"), ATTACH_LAUNCH_DEBUGGER);
        attach.addButton(String("Continue"), ATTACH_CONTINUE);
        attach.setDefaultButton(ATTACH_LAUNCH_DEBUGGER);
        int const choice = attach.show();
        if (choice == ATTACH_ABORT)
            std::abort();
        if (choice == ATTACH_BREAK)
            debuggerAttached = true;
        else if (choice == ATTACH_LAUNCH_DEBUGGER)
            launchDebugger();
        else
            break;
        if (MessageDialog::hasConsoleInputEnded())  // never ask, or launch, again without a user
            break;
    }
    return true;
}

}  // namespace

bool askUserOnAssertion(String const& condition, String const& message, char const* function, char const* file,
                        int line, bool* ignore) {
    String const report = getAssertionErrorMessage(condition, message, function, file, line);
    MessageDialog dialog;
    dialog.setTitle(String("Assertion Failed"));
    dialog.setMessage(report);
    dialog.setSize(800, 400);
    dialog.addButton(String("Skip"), SKIP);
    // Skip Always is offered only when the caller passes an ignore flag, which keeps the write
    // through ignore below from using a null pointer.
    if (ignore)
        dialog.addButton(String("Skip Always"), SKIP_ALWAYS);
    dialog.addButton(String("Throw"), THROW);
    dialog.addButton(String("Abort"), ABORT);
    dialog.addButton(String("Break"), BREAK);
    // Break is the default, so confirming the dialog without choosing leads to the debugger path.
    dialog.setDefaultButton(BREAK);
    switch (dialog.show()) {
    case SKIP:
        return false;
    case SKIP_ALWAYS:
        *ignore = true;
        return false;
    case THROW:
        throw AssertionFailedException(report);
    case ABORT:
        // abort ends the process and does not return, so there is no fall-through into the next
        // case.
        abort(message, file, line);
    // Break and any other dialog result end up here.
    default:
        return breakIntoDebugger();
    }
}

}  // namespace base::core
