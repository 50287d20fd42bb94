#pragma once

// A locale made with localedef into a temporary folder that every user can read, for setlocale
// through LOCPATH: the test machines carry only the C locales.

#include "TempDirectory.h"

#include <string>

namespace base::core::testing {

class GeneratedLocale {
public:
    // For example ("fr_FR", "ISO-8859-1"), which is then named fr_FR.ISO-8859-1.
    GeneratedLocale(std::string const& language, std::string const& charset);

    bool made() const { return mMade; }
    std::string const& name() const { return mName; }
    std::string const& folder() const { return mFolder.path(); }

private:
    TempDirectory const mFolder;
    std::string const mName;
    bool const mMade;
};

}  // namespace base::core::testing
