#pragma once

#include "base/core/String.h"

#include <cstdint>

namespace base::core {

int getProcessId();
// The login name of the real user, else $USER, else "unnamed_user".
String getUserName();
// 0 when the system cannot tell.
int64_t getInstalledRamSizeInKb();

// The value, even when empty; found (if not null) tells whether the variable is set.
String getEnvVar(String const& name, bool* found);
String getStringEnvVar(String const& name, String const& defaultValue);
// True exactly when the value is "true" (case-sensitive).
bool getBoolEnvVar(String const& name, bool defaultValue);
// Throws NumberFormatException when the value is set but not a number.
int getInt32EnvVar(String const& name, int defaultValue);
// These two change the environment without a lock: no other thread may use it meanwhile.
void setEnvVar(String const& name, String const& value);
void deleteEnvVar(String const& name);

}  // namespace base::core
