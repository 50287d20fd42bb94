#include "GeneratedLocale.h"

#include "ChildProcess.h"

#include <sys/stat.h>

namespace base::core::testing {

GeneratedLocale::GeneratedLocale(std::string const& language, std::string const& charset)
    : mName(language + "." + charset),
      mMade(runChild({"localedef", "-c", "-i", language, "-f", charset, mFolder.file(mName)}).exitedWith(0)
            // readable by the other user a test may run its child as
            && chmod(mFolder.path().c_str(), 0755) == 0) {}

}  // namespace base::core::testing
