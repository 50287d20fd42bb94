#pragma once

#include "base/core/Mutex.h"
#include "base/core/SmartPtr.h"
#include "file_notification/FolderMoves.h"
#include "file_notification/InotifyEvent.h"
#include "file_notification/WatchIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace file_notification {

class DirectoryWatcher;
class FileSystemWatcher;

// The one inotify instance that every watched hierarchy of the process shares, the registry of
// the live hierarchies and the reader that delivers the kernel's events to them.
class NotificationSystem {
public:
    NotificationSystem();
    // Closes the descriptor; only for systems that no reader uses any more.
    ~NotificationSystem();
    NotificationSystem(NotificationSystem const&) = delete;
    NotificationSystem& operator=(NotificationSystem const&) = delete;

    // Opens the inotify instance (IOException when the system refuses); nothing when open, also
    // when other threads open it at the same time.
    void open();
    int getFd() const { return mFd.load(std::memory_order_acquire); }
    WatchIndex& getWatches() { return mWatches; }

    // Once a watcher is registered the reader delivers to it; removal waits for an event being
    // delivered. Neither may be called from a notification (isDeliveringOnThisThread): the reader
    // would wait for itself.
    void addWatcher(FileSystemWatcher* watcher);
    void removeWatcher(FileSystemWatcher* watcher);
    // Whether the calling thread is delivering this system's events (in a notification, then).
    bool isDeliveringOnThisThread() const;

    // Reads and delivers events on the calling thread for as long as the process lives; returns
    // only by an IOException when the descriptor cannot be read (never opened, or broken). One
    // thread reads at a time, so that every tree hears its events in the order they were queued:
    // a second reader waits until the first has ended. Not from a notification either.
    void readEvents();
    // One wait of at most timeoutMillis and one read, then, while a folder's move out is pending
    // and nothing is queued, dropMovedOutWhenDrained's wait until it falls due; false when
    // nothing came. Waits for a reader on another thread as readEvents does.
    bool readAvailableEvents(int timeoutMillis);
    // Delivers the records of one read.
    void handleRecords(unsigned char const* buffer, size_t size);
    void dispatchEvent(InotifyEvent const& event);
    // After each read: while nothing is queued, waits for each folder's move out to fall due in
    // turn, unless more comes first; the folders whose arrival did not come in time have left
    // their trees (FolderMoves).
    void dropMovedOutWhenDrained();

private:
    // Settles the moves of every tree (drained: nothing is queued); when the first departure or
    // claim falls due.
    FolderMoves::Clock::time_point settleMoves(bool drained);
    void checkAfterOverflow();

    std::atomic<int> mFd;
    base::core::Mutex mOpenLock;  // held while the instance is opened
    base::core::Mutex mReaderLock;  // held by the thread that reads and delivers
    base::core::Mutex mRegistryLock;  // held for the whole delivery of one event
    std::vector<FileSystemWatcher*> mRegistry;
    WatchIndex mWatches;
    std::vector<base::core::SmartPtr<DirectoryWatcher>> mEventNodes;  // the reader's scratch list
    uint64_t mDeliveredBytes;  // read from the descriptor and delivered so far, by the reader
};

}  // namespace file_notification
