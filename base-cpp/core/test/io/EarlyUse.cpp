// With PROBE_EARLY_USE set, the probe uses the process-wide file system and standard streams from
// a static initialiser of its own that runs before those of every core library file (an
// initialisation priority runs ahead of all initialisers without one).

#include "base/core/LocalFileSystem.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"

#include <cstdlib>

namespace {

using namespace base::core;

struct EarlyUse {
    EarlyUse() {
        if (!std::getenv("PROBE_EARLY_USE"))
            return;
        bool const folder = LocalFileSystem::INSTANCE.isDirectory(LocalFileSystem::filePathFromNative(String("/tmp")));
        getOut()->writeLine(StringBuilder() + "early: /tmp is a folder: " + folder);
        getError()->writeLine("early error line");
    }
} const earlyUse __attribute__((init_priority(101)));

}  // namespace
