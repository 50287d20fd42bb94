#pragma once

#include "base/core/InputStream.h"
#include "base/core/OutputStream.h"

namespace base::core {

// The process-wide standard streams. The caller takes no reference. They are created on first use
// (at the latest during library initialisation) and never destroyed, only flushed at exit, so
// threads may keep writing while the process exits. Output and error are thread-safe and flushed
// after every line; the input stream has no lock.
OutputStream* getOut();
OutputStream* getError();
InputStream* getIn();

}  // namespace base::core
