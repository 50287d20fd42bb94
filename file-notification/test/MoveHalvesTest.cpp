#include "NotificationTest.h"
#include "WaitFor.h"

#include "file_notification/FolderMoves.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace file_notification::testing {
namespace {

using Record = std::vector<unsigned char>;

// The records queued on fd now, each taken by a read of its own: a buffer of one record with a
// name of up to 15 bytes (16 with its padding) holds no second one.
std::vector<Record> readRecordsOneByOne(int fd) {
    std::vector<Record> records;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0) {
        Record record(32);
        ssize_t const n = read(fd, record.data(), record.size());
        if (n <= 0)
            break;
        record.resize(static_cast<size_t>(n));
        records.push_back(record);
    }
    return records;
}

uint32_t maskOf(Record const& record) {
    uint32_t mask;
    std::memcpy(&mask, record.data() + 4, sizeof mask);
    return mask;
}

// Whether the thread is blocked in poll(2), where the reader waits for more events.
bool isInPoll(pid_t thread) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_poll || number == SYS_ppoll;
}

class MoveHalves : public NotificationTest {};

// The kernel queues the two halves of a rename one after the other, so a reader can find the
// queue empty between them. Here the reader has delivered the move out and holds its arrival
// back while it asks whether more is coming; a file made in the moved folder meanwhile must be
// reported where the folder went, by the watches the folder's node kept.
TEST_F(MoveHalves, AFolderWhoseArrivalComesAfterTheQueueRanDryKeepsItsNodeAndWatches) {
    makeFolders({"root", "root/a", "root/a/x", "root/a/x/y", "root/b"});
    RecordingWatcher watcher(system, path("root"), IN_CREATE, true);
    watcher.addSubHierarchyWatchers();
    ASSERT_EQ(kernelWatches(), 5u);
    ASSERT_EQ(rename(path("root/a/x").c_str(), path("root/b/x").c_str()), 0);
    std::vector<Record> const halves = readRecordsOneByOne(system.getFd());
    ASSERT_EQ(halves.size(), 2u);
    ASSERT_TRUE(maskOf(halves[0]) & IN_MOVED_FROM);
    ASSERT_TRUE(maskOf(halves[1]) & IN_MOVED_TO);

    system.handleRecords(halves[0].data(), halves[0].size());
    pid_t const reader = static_cast<pid_t>(::syscall(SYS_gettid));
    bool waited = false;
    std::thread maker([&] {
        waited = base::core::testing::waitFor([&] { return isInPoll(reader); }, std::chrono::seconds(2));
        makeFile("root/b/x/y/f");
    });
    system.dropMovedOutWhenDrained();
    maker.join();
    system.handleRecords(halves[1].data(), halves[1].size());

    EXPECT_TRUE(waited) << "the reader took the folder as gone without waiting for its arrival";
    EXPECT_TRUE(deliverUntilSeen(watcher, "created b/x/y/f"));
    EXPECT_EQ(watcher.nodePaths(), (std::vector<std::string>{"a", "b", "b/x", "b/x/y"}));
    EXPECT_EQ(kernelWatches(), 5u);
}

// The reader is held up for longer than a move out waits for its arrival, with the arrival still
// queued behind the move out it delivered (a reader that fell behind): the arrival was queued in
// time, so the folder keeps its node and watches, and a file made in it after the move is
// reported where it went.
TEST_F(MoveHalves, AnArrivalQueuedInTimeFindsTheFolderAfterTheReaderWasHeldUp) {
    makeFolders({"root", "root/a", "root/a/x", "root/a/x/y", "root/b"});
    RecordingWatcher watcher(system, path("root"), IN_CREATE, true);
    watcher.addSubHierarchyWatchers();
    ASSERT_EQ(rename(path("root/a/x").c_str(), path("root/b/x").c_str()), 0);
    makeFile("root/b/x/y/f");
    Record departure(32);  // the move out alone
    ssize_t const n = read(system.getFd(), departure.data(), departure.size());
    ASSERT_GT(n, 0);
    departure.resize(static_cast<size_t>(n));
    ASSERT_TRUE(maskOf(departure) & IN_MOVED_FROM);

    system.handleRecords(departure.data(), departure.size());
    std::this_thread::sleep_for(FolderMoves::MOVE_ARRIVAL_WAIT);  // the reader held up
    system.dropMovedOutWhenDrained();

    EXPECT_TRUE(deliverUntilSeen(watcher, "created b/x/y/f"));
    EXPECT_EQ(watcher.nodePaths(), (std::vector<std::string>{"a", "b", "b/x", "b/x/y"}));
    EXPECT_EQ(kernelWatches(), 5u);
}

}  // namespace
}  // namespace file_notification::testing
