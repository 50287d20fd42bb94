#pragma once

// Cases whose work may crash, abort or hang the host (a plug-in unloaded under its own threads, a
// peer that does not answer): run again in a fresh process of the test program, where a crash
// fails the case instead of ending the test program. libpulse refuses to work in a mere fork of a
// process that has used it, hence a new process rather than a fork.

#include "ChildProcess.h"

#include "base/core/Exception.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace engine::host::testing {

// How a case run in a child process ended: its wait status and what its body reported.
struct ChildCaseResult {
    base::core::testing::ChildResult child;

    bool passed() const { return child.exitedWith(0); }
    std::string describe() const {
        std::string const marker = "case failure: ";
        std::size_t const at = child.out.find(marker);
        std::string const failure = at == std::string::npos ? std::string() : child.out.substr(at);
        if (WIFSIGNALED(child.status))
            return "child killed by signal " + std::to_string(WTERMSIG(child.status)) + "\n" + failure;
        return "child exit status " + std::to_string(WEXITSTATUS(child.status)) + "\n" + failure;
    }
};

// Runs the current test again in a child process of this program, where body does the case's
// work and returns what went wrong (empty when nothing did); the child ends through exit, so that
// what runs at a plug-in's unload and at the process's end is part of the case. A child still
// running after two minutes is killed.
template <class Body>
ChildCaseResult runInChildProcess(Body&& body) {
    if (std::getenv("ENGINE_HOST_TEST_CHILD")) {
        std::string failure;
        try {
            failure = body();
        } catch (base::core::Exception const& exception) {
            failure = "exception: " + exception.getMessage().getStdString();
        } catch (std::exception const& exception) {
            failure = std::string("exception: ") + exception.what();
        } catch (...) {
            failure = "unknown exception";
        }
        if (!failure.empty())
            std::printf("case failure: %s\n", failure.c_str());
        std::fflush(nullptr);
        std::exit(failure.empty() ? 0 : 1);
    }
    ::testing::TestInfo const& test = *::testing::UnitTest::GetInstance()->current_test_info();
    std::string const filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
    return ChildCaseResult{
        base::core::testing::runChild({"/proc/self/exe", filter}, {"ENGINE_HOST_TEST_CHILD=1"})};
}

}  // namespace engine::host::testing
