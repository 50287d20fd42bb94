/*
 * Tests System V shared memory through SharedMemory, whose segment name is the decimal shmid. A
 * server creates and attaches a zeroed segment, and clients attach by name in this process or in
 * the CORE_IPC_PROBE child. Whether a segment still exists is checked with listedByIpcs, which
 * parses the output of `ipcs -m`. The tests cover cross-process writes, removal after the last
 * detach or the server's death, and refusal of oversized, malformed or impossible requests.
 */
#include "base/core/SharedMemory.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>

namespace base::core {
namespace {

using testing::ChildResult;
using testing::expectThrowsWithMessage;
using testing::runChild;

// Whether `ipcs -m` lists a segment with this id.
bool listedByIpcs(std::string const& id) {
    ChildResult const result = runChild({"ipcs", "-m"});
    std::istringstream lines(result.out);
    std::string key, shmid;
    // Reads the first two fields of each line as key and shmid. Header and blank lines cannot
    // match a decimal id.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        if (fields >> key >> shmid && shmid == id)
            return true;
    }
    return false;
}

TEST(SharedMemory, ServerSegmentIsZeroedAndNamedByItsId) {
    SharedMemory* const server = SharedMemory::createServer(4096);
    std::string const name = server->getSegmentName().getStdString();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_TRUE(server->isAttached());
    EXPECT_EQ(server->getSize(), 4096u);
    unsigned char const* bytes = static_cast<unsigned char const*>(server->getAddress());
    int nonZero = 0;
    for (int i = 0; i < 4096; ++i)
        nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0);
    server->doDeleteObject();
}

TEST(SharedMemory, ClientInAnotherProcessSeesTheServersWritesAndTheSegmentGoesWithTheLastDetach) {
    SharedMemory* const server = SharedMemory::createServer(4096);
    std::string const name = server->getSegmentName().getStdString();
    // Copies five bytes so the terminating NUL is included. The client must print what it read and
    // then write "pong" back over it.
    std::memcpy(server->getAddress(), "ping", 5);
    EXPECT_TRUE(listedByIpcs(name));

    ChildResult const client = runChild({CORE_IPC_PROBE, "shm-client", name, "4096"});
    EXPECT_EQ(client.out, "read ping\n");
    EXPECT_STREQ(static_cast<char const*>(server->getAddress()), "pong");

    server->doDeleteObject();
    // The client process has exited, so the server's detach is the last one and the segment must
    // be gone.
    EXPECT_FALSE(listedByIpcs(name));
}

TEST(SharedMemory, SegmentGoesWhenTheServerProcessIsKilled) {
    int ids[2];
    // A pipe carries the id from the forked child, which then blocks in pause until killed.
    ASSERT_EQ(pipe(ids), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedMemory* const server = SharedMemory::createServer(1024);
        int const id = server->getSegmentName().asInt32(10);
        if (write(ids[1], &id, sizeof id) != sizeof id)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ids[1]);
    int id = -1;
    ASSERT_EQ(read(ids[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
    close(ids[0]);
    EXPECT_TRUE(listedByIpcs(std::to_string(id)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The kernel frees a killed process's memory, and detaches its segments, in whichever process
    // lets go of that memory last: a reader of its /proc files (ps, top) may hold it past the
    // moment it was reaped.
    EXPECT_TRUE(testing::waitFor([&] { return !listedByIpcs(std::to_string(id)); }, std::chrono::seconds(60)))
        << "the segment outlived its only process";
}

// A client asking for more than the segment holds is refused both in this process and in another.
// A smaller request attaches and reports its own size.
TEST(SharedMemory, ClientAskingForMoreThanTheSegmentHoldsIsRefused) {
    SharedMemory* const server = SharedMemory::createServer(4096);
    String const name = server->getSegmentName();
    expectThrowsWithMessage<IOException>(
        [&] { SharedMemory::createClient(name, 4097); },
        String(StringBuilder() + "Error attaching to shared memory with name " + name + ": it holds 4096 bytes, 4097 requested"));
    ChildResult const other = runChild({CORE_IPC_PROBE, "shm-client", name.getStdString(), "1048576"});
    EXPECT_EQ(other.out, "error: Error attaching to shared memory with name " + name.getStdString()
                             + ": it holds 4096 bytes, 1048576 requested\n");
    SharedMemory* const smaller = SharedMemory::createClient(name, 100);
    EXPECT_EQ(smaller->getSize(), 100u);
    smaller->doDeleteObject();
    server->doDeleteObject();
}

TEST(SharedMemory, BadNamesAreRefused) {
    expectThrowsWithMessage<IOException>(
        [] { SharedMemory::createClient(String("abc"), 16); },
        String("System V shared memory id is not a valid integer abc: Invalid number: abc"));
    // The text parses as an integer, but no segment has that id, so the attach fails.
    expectThrowsWithMessage<IOException>([] { SharedMemory::createClient(String("2147483647"), 16); },
                                         String("Error attaching to shared memory with name 2147483647"));
}

TEST(SharedMemory, ImpossibleSizeIsRefused) {
    // A size of 0 is refused with EINVAL's text.
    expectThrowsWithMessage<IOException>(
        [] { SharedMemory::createServer(0); },
        String("Could not create anonymous server side shared memory with size: 0: Invalid argument"));
}

}  // namespace
}  // namespace base::core
