// Numbers as text must not depend on the process locale: inside a JVM started with a German
// locale "%g" writes "0,5" and strtod stops at the dot. The builder must write exactly what "%g"
// writes in the C locale, and parsing must read the C form, under any LC_NUMERIC.

#include "base/core/String.h"
#include "base/core/StringBuilder.h"

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace base::core {
namespace {

constexpr int VALUE_COUNT = 1000000;

// Random doubles over the whole range: random bit patterns (every exponent, subnormals, NaNs,
// infinities), plus values near the thresholds where "%g" switches between its two forms.
std::vector<double> oracleValues() {
    std::mt19937_64 random(20261215);
    std::vector<double> values;
    values.reserve(VALUE_COUNT);
    double const specials[] = {0.0, -0.0, 1.0, 0.5, 1e-4, 9.99999e-5, 0.0001, 999999.5, 1e6, 1e5, 123456.5,
                               1e300, 5e-324, std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL,
                               // ties at the seventh digit, exact and near, and carries into a new digit
                               1234565.0, 1234575.0, 1.0000005, 0.1234565, 9999995.0, 999999.5, 99999.95,
                               9.999995e-5, 2.2250738585072014e-308, 2.225073858507201e-308, 1.7976931348623157e308};
    for (double v : specials)
        values.push_back(v);
    while (values.size() < size_t(VALUE_COUNT)) {
        uint64_t const bits = random();
        double v;
        switch (values.size() % 4) {
            case 3: v = double(int64_t(bits % 100000000) * 10 + 5) * std::pow(10.0, double(int(random() % 30) - 20)); break;
            case 0: std::memcpy(&v, &bits, sizeof(v)); break;
            case 1: v = std::ldexp(double(bits >> 11) / double(1ull << 53), int(random() % 80) - 40); break;
            default: v = std::round(double(bits % 20000000) - 10000000.0) / std::pow(10.0, double(random() % 12)); break;
        }
        values.push_back(v);
    }
    return values;
}

std::vector<std::string> percentGInCLocale(std::vector<double> const& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    char text[64];
    for (double v : values) {
        std::snprintf(text, sizeof(text), "%g", v);
        std::string s(text);
        if (s.find('.') == std::string::npos)
            s += ".0";
        texts.push_back(s);
    }
    return texts;
}

void expectBuilderMatches(std::vector<double> const& values, std::vector<std::string> const& expected) {
    size_t mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        StringBuilder builder;
        builder.append(values[i]);
        std::string const got = String(builder).getStdString();
        if (got != expected[i] && ++mismatches <= 5)
            ADD_FAILURE() << "value " << values[i] << ": " << got << " instead of " << expected[i];
        if (i % 97 == 0 && String::fromDouble(values[i]).getStdString() != expected[i])
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
}

// Makes a German locale with localedef into a temporary folder, for setlocale through LOCPATH.
class GermanLocale {
public:
    GermanLocale()
        : mMade(testing::runChild({"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", mFolder.file("de_DE.UTF-8")})
                    .exitedWith(0)) {}
    bool made() const { return mMade; }
    std::string const& folder() const { return mFolder.path(); }

private:
    testing::TempDirectory const mFolder;
    bool const mMade;
};

TEST(NumberText, AppendDoubleMatchesPercentGInTheCLocale) {
    std::vector<double> const values = oracleValues();
    expectBuilderMatches(values, percentGInCLocale(values));
}

TEST(NumberText, AppendDoubleAndParsingIgnoreAGermanNumericLocale) {
    GermanLocale locale;
    if (!locale.made())
        GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
    std::vector<double> const values = oracleValues();
    std::vector<std::string> const expected = percentGInCLocale(values);

    // Switch the locale in a child, so that no other test runs under it.
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("LOCPATH", locale.folder().c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            _exit(3);
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%g", 0.5);
        if (std::strcmp(probe, "0,5") != 0)
            _exit(4);  // the locale is not in effect: the test would prove nothing
        for (size_t i = 0; i < values.size(); ++i) {
            StringBuilder builder;
            builder.append(values[i]);
            if (String(builder).getStdString() != expected[i])
                _exit(5);
        }
        if (String("0.5").asDouble() != 0.5 || String("-1.25e3x").asFloat() != -1250.0f)
            _exit(6);
        if (String::fromFloat(0.5f).getStdString() != "0.5")
            _exit(7);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no locale, 4: locale not in effect, 5: formatting, 6: parsing, 7: float";
}

}  // namespace
}  // namespace base::core
