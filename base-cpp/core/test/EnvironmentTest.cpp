/*
 * Tests environment helpers against the real process environment. They read variables as bool,
 * string and int32, set and delete them, look up the user name through a child process running the
 * probe, and check the process id and installed RAM. VariableScope sets the single test variable
 * for each case and removes it afterwards, so cases do not leak values into each other.
 */
#include "base/core/Environment.h"
#include "base/core/NumberFormatException.h"
#include "ChildProcess.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;

// Sets (or, with nullptr, removes) a variable for one test and removes it again.
class VariableScope {
public:
    // A null value removes the variable, so cases can test the unset path.
    VariableScope(char const* name, char const* value) : mName(name) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Removes the variable rather than restoring any earlier value.
    ~VariableScope() { ::unsetenv(mName); }

private:
    char const* mName;
};

char const* const NAME = "CORE_ENVIRONMENT_TEST_VARIABLE";

TEST(Environment, ReadsBoolsAsExactlyTheWordTrue) {
    struct Case {
        char const* value;
        bool defaultValue;
        bool expected;
    };
    // Only the exact lowercase "true" gives true. Any other set value, the empty one included,
    // gives false whatever the default; only an unset variable returns the default.
    Case const cases[] = {
        {"true", false, true}, {"True", true, false}, {"TRUE", true, false}, {"1", true, false},
        {"", true, false},     {" true", true, false}, {nullptr, true, true}, {nullptr, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        VariableScope scope(NAME, c.value);
        EXPECT_EQ(getBoolEnvVar(String(NAME), c.defaultValue), c.expected);
    }
}

TEST(Environment, TellsAnEmptyValueFromAnUnsetVariable) {
    {
        VariableScope scope(NAME, "");
        bool found = false;
        // A set but empty variable reports found as true, and getStringEnvVar returns the empty
        // value rather than the default.
        EXPECT_EQ(getEnvVar(String(NAME), &found), String());
        EXPECT_TRUE(found);
        EXPECT_EQ(getStringEnvVar(String(NAME), String("default")), String());
    }
    bool found = true;
    EXPECT_EQ(getEnvVar(String(NAME), &found), String());
    EXPECT_FALSE(found);
    EXPECT_EQ(getStringEnvVar(String(NAME), String("default")), String("default"));
    VariableScope scope(NAME, "v\xC3\xA9");
    EXPECT_EQ(getEnvVar(String(NAME), nullptr), String("v\xC3\xA9"));
}

TEST(Environment, ParsesNumbers) {
    {
        VariableScope scope(NAME, "  42");
        EXPECT_EQ(getInt32EnvVar(String(NAME), 7), 42);
    }
    {
        VariableScope scope(NAME, "abc");
        // The message quotes the raw text after "Invalid number: ".
        expectThrowsWithMessage<NumberFormatException>([] { getInt32EnvVar(String(NAME), 7); }, "Invalid number: abc");
    }
    // Once the variable is unset, the default comes back without any parse being attempted.
    EXPECT_EQ(getInt32EnvVar(String(NAME), 7), 7);
}

TEST(Environment, SetsReplacesAndDeletes) {
    VariableScope cleanup(NAME, nullptr);
    setEnvVar(String(NAME), String("one"));
    setEnvVar(String(NAME), String("two"));
    EXPECT_STREQ(std::getenv(NAME), "two");
    deleteEnvVar(String(NAME));
    EXPECT_EQ(std::getenv(NAME), nullptr);
    // setenv refuses a name containing '='; setEnvVar throws nothing, and no variable named BAD
    // appears.
    setEnvVar(String("BAD=NAME"), String("x"));  // refused by the system, silently
    EXPECT_EQ(std::getenv("BAD"), nullptr);
}

TEST(Environment, NamesTheUser) {
    passwd const* const self = ::getpwuid(::getuid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(testing::runChild({CORE_IO_PROBE, "user"}).out, std::string(self->pw_name) + "\n");
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing the user id needs root";
    // A user id without a password entry falls back to USER, then to a fixed name.
    std::vector<std::string> const stranger = {"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups",
                                               CORE_IO_PROBE, "user"};
    EXPECT_EQ(testing::runChild(stranger, {"USER=someone"}).out, "someone\n");
    // A name that is not UTF-8 is read byte by byte as Latin-1 rather than failing.
    EXPECT_EQ(testing::runChild(stranger, {"USER=Jos\xe9"}).out, "Jos\u00e9\n");
    // An empty USER and a USER entry without a value both give the fixed name.
    EXPECT_EQ(testing::runChild(stranger, {"USER="}).out, "unnamed_user\n");
    EXPECT_EQ(testing::runChild(stranger, {"USER"}).out, "unnamed_user\n");
}

TEST(Environment, KnowsTheProcessAndTheMemory) {
    EXPECT_EQ(getProcessId(), ::getpid());
    int64_t const ram = getInstalledRamSizeInKb();
    // Expected RAM is physical pages times page size, divided by 1024.
    EXPECT_EQ(ram, int64_t(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / 1024);
    EXPECT_GT(ram, 0);
}

}  // namespace
}  // namespace base::core
