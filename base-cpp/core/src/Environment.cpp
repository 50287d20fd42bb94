/*
 * Reads process facts such as the process id, the user name and installed memory, and reads,
 * writes and deletes environment variables. The typed getters all go through getEnvVar, which
 * reports whether a variable exists. A variable that is set but empty is therefore told apart from
 * an absent one, and only absence falls back to the default.
 */
#include "base/core/Environment.h"

#include "SystemText.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace base::core {

int getProcessId() { return static_cast<int>(::getpid()); }

String getUserName() {
    // The password database entry comes first; an empty name there falls through to USER, then to
    // a fixed name.
    if (passwd const* entry = ::getpwuid(::getuid()); entry && entry->pw_name && entry->pw_name[0] != '\0')
        return systemText(entry->pw_name);
    if (char const* user = std::getenv("USER"); user && user[0] != '\0')
        return systemText(user);
    return String("unnamed_user");
}

int64_t getInstalledRamSizeInKb() {
    long const pages = ::sysconf(_SC_PHYS_PAGES);
    long const pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0)
        return 0;
    // Widened before multiplying: for example, 4194304 pages of 4096 bytes give 16777216 KB.
    return static_cast<int64_t>(pages) * pageSize / 1024;
}

String getEnvVar(String const& name, bool* found) {
    std::string const nativeName = name.getStdString();
    char const* const value = std::getenv(nativeName.c_str());
    if (found)
        *found = value != nullptr;
    return value ? String(value) : String::EMPTY;
}

String getStringEnvVar(String const& name, String const& defaultValue) {
    bool found = false;
    String value = getEnvVar(name, &found);
    return found ? value : defaultValue;
}

bool getBoolEnvVar(String const& name, bool defaultValue) {
    bool found = false;
    String const value = getEnvVar(name, &found);
    // Only text comparing equal to true gives true; any other present value, such as 1, gives
    // false.
    return found ? value.compareTo(String("true")) == 0 : defaultValue;
}

int getInt32EnvVar(String const& name, int defaultValue) {
    bool found = false;
    String const value = getEnvVar(name, &found);
    // The default applies only when the variable is absent; a present value is always handed to
    // asInt32.
    return found ? value.asInt32(10) : defaultValue;
}

void setEnvVar(String const& name, String const& value) {
    ::setenv(name.getStdString().c_str(), value.getStdString().c_str(), 1);
}

void deleteEnvVar(String const& name) { ::unsetenv(name.getStdString().c_str()); }

}  // namespace base::core
