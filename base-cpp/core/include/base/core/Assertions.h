#pragma once

#include "base/core/String.h"

namespace base::core {

// When false, assertion sites skip their checks without evaluating the condition.
extern bool ARE_ASSERTIONS_ENABLED;

// Whether a debugger traces this process: detected at start-up, and set again when the user of an
// interactive assertion reports an attached debugger.
extern bool debuggerAttached;

// What to do about a failed assertion: true means break into the debugger at the site, false
// means continue after it. ignore, when not null, is the site's own "ignore from now on" flag.
using AssertionFailedHandler = bool (*)(String const& condition, String const& message, char const* function,
                                        char const* file, int line, bool* ignore);

// Called by a site whose check failed; true means: break at the site.
bool assertionFailed(String const& condition, String const& message, char const* function, char const* file,
                     int line, bool* ignore);
// Reports that a site has just been switched off.
void assertionIgnored(String const& condition, String const& message, char const* function, char const* file,
                      int line);
// Empty; a site calls it right after its debugger break.
void doNothing();
// The assertion report: process, condition, message, location, function and backtrace.
String getAssertionErrorMessage(String const& condition, String const& message, char const* function,
                                char const* file, int line);
[[noreturn]] void releaseCheckFailed(String const& condition, String const& message, char const* function,
                                     char const* file, int line);
// The orderly fatal stop: records and reports the failure, waits a second, then ends the process
// with SIGABRT.
[[noreturn]] void abort(String const& message, char const* file, int line);

// The handler stack has no lock: push and pop only in set-up and shut-down code. A null entry
// means abort.
void pushAssertionFailedHandler(AssertionFailedHandler handler);
void popAssertionFailedHandler();

[[noreturn]] bool abortOnAssertion(String const& condition, String const& message, char const* function,
                                   char const* file, int line, bool* ignore);
bool breakOnAssertion(String const& condition, String const& message, char const* function, char const* file,
                      int line, bool* ignore);
bool doNothingOnAssertion(String const& condition, String const& message, char const* function, char const* file,
                          int line, bool* ignore);
// Throws AssertionFailedException holding the report.
[[noreturn]] bool throwAssertionFailedExceptionOnAssertion(String const& condition, String const& message,
                                                           char const* function, char const* file, int line,
                                                           bool* ignore);
// askUserOnAssertion when INTERACTIVE_ASSERTS is "true", otherwise continue.
bool askUserIfEnvVarSetOnAssertion(String const& condition, String const& message, char const* function,
                                   char const* file, int line, bool* ignore);
// Asks the user through a message dialog (or the console) what to do.
bool askUserOnAssertion(String const& condition, String const& message, char const* function, char const* file,
                        int line, bool* ignore);

}  // namespace base::core

// The assertion site. Costs a flag test and the condition while the condition holds; the texts
// are built only on failure. message is anything a String can be made from.
#define BASE_CORE_ASSERT(condition, message)                                                              \
    do {                                                                                                  \
        static bool baseCoreSiteIgnored = false;                                                          \
        if (::base::core::ARE_ASSERTIONS_ENABLED && !baseCoreSiteIgnored && !(condition)) {               \
            ::base::core::String const baseCoreConditionText(#condition);                                 \
            ::base::core::String const baseCoreMessageText(message);                                      \
            if (::base::core::assertionFailed(baseCoreConditionText, baseCoreMessageText,                 \
                                              __PRETTY_FUNCTION__, __FILE__, __LINE__,                    \
                                              &baseCoreSiteIgnored)) {                                    \
                __asm__ volatile("int3");                                                                 \
                ::base::core::doNothing();                                                                \
            }                                                                                             \
            if (baseCoreSiteIgnored)                                                                      \
                ::base::core::assertionIgnored(baseCoreConditionText, baseCoreMessageText,                \
                                               __PRETTY_FUNCTION__, __FILE__, __LINE__);                  \
        }                                                                                                 \
    } while (false)

// The orderly fatal stop at this source location.
#define BASE_CORE_ABORT(message) ::base::core::abort(::base::core::String(message), __FILE__, __LINE__)
