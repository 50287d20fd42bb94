#pragma once

#include "base/core/FilePath.h"
#include "base/core/String.h"

namespace base::core {

// Tracking of named POSIX resources (semaphores "sem", shared-memory objects "shm") through empty
// marker files in a per-process folder, so that what a crashed process left can be removed later.
// Folders are only used and cleaned when they are real directories (not links) owned by this user
// and not writable by others; clean-up never follows a symbolic link.

// Resolves, cleans, creates (mode 0700) and exports this process's folder and returns it; the
// empty String when the folder is unsafe to use. The id must be a single path component
// (IOException otherwise).
String initPosixResourceManagement(String const& id);

// Removes every resource named by a marker (an empty regular file "sem-..." or "shm-...") in the
// folder and below it, with the markers, and the sub-folders that held nothing else. Every other
// file, link and folder stays, and so does the folder itself. An empty folder text does nothing.
void cleanUpSharedPosixResources(String const& folder);
void cleanUpPosixResourceFolder(FilePath const& folder);

// Writes or deletes the marker kind + "-" + name (without its leading "/"); nothing before
// initPosixResourceManagement. Failures are ignored.
void registerPosixResource(String const& name, char const* kind);
void unregisterPosixResource(String const& name, char const* kind);
void registerPosixResource(String const& name);
void unregisterPosixResource(String const& name);

}  // namespace base::core
