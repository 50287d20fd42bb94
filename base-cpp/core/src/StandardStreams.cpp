#include "base/core/StandardStreams.h"

#include "base/core/BufferedOutputStream.h"
#include "base/core/StdInputStream.h"
#include "base/core/StdOutputStream.h"
#include "base/core/ThreadSafeOutputStream.h"

#include <cstdlib>
#include <iostream>

namespace base::core {

namespace {

constexpr uint32_t STANDARD_STREAM_BUFFER_SIZE = 1024;

// Daemon threads of a JVM may still write while the process exits: the streams are never
// destroyed, only flushed once the exit handlers run.
void flushStandardStreamsAtExit() {
    for (OutputStream* stream : {getError(), getOut()}) {
        try {
            stream->flush();
        } catch (...) {
            // Nothing is left to report a failure to.
        }
    }
}

// The standard library's streams exist only once an ios_base::Init has been built, which the
// static initialiser of another library file may not have done yet.
void ensureStandardLibraryStreams() { static std::ios_base::Init const init; }

OutputStream* makeStandardOutputStream(std::ostream* target) {
    ensureStandardLibraryStreams();
    ThreadSafeOutputStream* const stream = new ThreadSafeOutputStream(
        new BufferedOutputStream(new StdOutputStream(target, false, false), STANDARD_STREAM_BUFFER_SIZE), true);
    stream->incrementRefCount();  // held for the life of the process, never released
    return stream;
}

void registerExitFlush() {
    static bool const registered = std::atexit(flushStandardStreamsAtExit) == 0;
    (void)registered;
}

// Creation order at library load: error, output, input.
struct StandardStreamsInitialiser {
    StandardStreamsInitialiser() {
        getError();
        getOut();
        getIn();
    }
} const standardStreamsInitialiser;

}  // namespace

// Function-local statics: a first call from two threads at once still creates one stream.
OutputStream* getError() {
    static OutputStream* const stream = makeStandardOutputStream(&std::cerr);
    registerExitFlush();
    return stream;
}

OutputStream* getOut() {
    static OutputStream* const stream = makeStandardOutputStream(&std::cout);
    registerExitFlush();
    return stream;
}

InputStream* getIn() {
    static InputStream* const stream = [] {
        ensureStandardLibraryStreams();
        StdInputStream* const in = new StdInputStream(&std::cin, false);
        in->take();  // held for the life of the process, never released
        return in;
    }();
    return stream;
}

}  // namespace base::core
