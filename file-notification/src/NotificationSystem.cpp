#include "file_notification/NotificationSystem.h"

#include "base/core/Exception.h"
#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"
#include "file_notification/DirectoryWatcher.h"
#include "file_notification/FileNames.h"
#include "file_notification/FileSystemWatcher.h"
#include "file_notification/InotifyRecords.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <vector>

namespace file_notification {

using base::core::IOException;
using base::core::LogSeverity;
using base::core::ScopedMutexLock;
using base::core::String;
using base::core::StringBuilder;

namespace {

// One read takes as many queued records as fit.
constexpr size_t READ_BUFFER_SIZE = 32768;

// The system whose events the calling thread is delivering, if any: its callbacks may not add or
// remove watchers, which would wait for the delivery they are part of.
thread_local NotificationSystem const* deliveringSystem = nullptr;

// The bits of the events that reach a watcher; a shared kernel watch may carry more than one
// watcher asked for.
constexpr uint32_t REPORTED_EVENTS = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;

enum class EventClass { created, deleted, modified, ignored };

EventClass classify(uint32_t mask) {
    if (mask & IN_CREATE)
        return EventClass::created;
    if (mask & IN_DELETE)
        return EventClass::deleted;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        return EventClass::modified;
    if (mask & IN_MOVED_FROM)
        return EventClass::deleted;
    if (mask & IN_MOVED_TO)
        return EventClass::created;
    return EventClass::ignored;
}

void reportQueueOverflow() {
    base::core::log(String(), LogSeverity::warning,
                    String("The inotify event queue overflowed: changes made meanwhile were lost and are not reported"));
}

void logUndeliveredEvent(char const* reason) {
    base::core::log(String(), LogSeverity::error, StringBuilder() + "Could not deliver a file notification: " + reason);
}

// Whether an event is queued on fd within timeoutMillis.
bool waitForEvents(int fd, int timeoutMillis) {
    pollfd ready{fd, POLLIN, 0};
    int result;
    do {
        result = poll(&ready, 1, timeoutMillis);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// The bytes of the records queued on fd.
uint64_t queuedBytes(int fd) {
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<uint64_t>(queued);
}

}  // namespace

NotificationSystem::NotificationSystem() : mFd(-1), mDeliveredBytes(0) {}

NotificationSystem::~NotificationSystem() {
    int const fd = mFd.exchange(-1);
    if (fd >= 0)
        close(fd);
}

void NotificationSystem::open() {
    // Threads that all found no instance would each open one, and all but the last stored leak.
    ScopedMutexLock lock(mOpenLock);
    if (getFd() >= 0)
        return;
    int const fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        throw IOException(StringBuilder() + "Could not start file notification (inotify_init): " +
                          base::core::getSystemError());
    mFd.store(fd, std::memory_order_release);
}

void NotificationSystem::addWatcher(FileSystemWatcher* watcher) {
    ScopedMutexLock lock(mRegistryLock);
    mRegistry.push_back(watcher);
}

void NotificationSystem::removeWatcher(FileSystemWatcher* watcher) {
    ScopedMutexLock lock(mRegistryLock);
    auto const found = std::find(mRegistry.begin(), mRegistry.end(), watcher);
    if (found != mRegistry.end())
        mRegistry.erase(found);
}

void NotificationSystem::readEvents() {
    ScopedMutexLock reading(mReaderLock);
    std::vector<unsigned char> buffer(READ_BUFFER_SIZE);
    for (;;) {
        int const fd = getFd();
        if (fd < 0)
            throw IOException(String("Could not read file notifications: inotify was not started"));
        ssize_t const n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Anything else would fail again at once: the reader ends instead of spinning.
        if (n <= 0)
            throw IOException(StringBuilder() + "Could not read file notifications: " +
                              (n == 0 ? String("end of the inotify descriptor") : base::core::getSystemError()));
        handleRecords(buffer.data(), static_cast<size_t>(n));
        dropMovedOutWhenDrained();
    }
}

bool NotificationSystem::readAvailableEvents(int timeoutMillis) {
    ScopedMutexLock reading(mReaderLock);
    unsigned char buffer[READ_BUFFER_SIZE];
    int const fd = getFd();
    if (!waitForEvents(fd, timeoutMillis))
        return false;
    ssize_t const n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    handleRecords(buffer, static_cast<size_t>(n));
    dropMovedOutWhenDrained();
    return true;
}

bool NotificationSystem::isDeliveringOnThisThread() const { return deliveringSystem == this; }

FolderMoves::Clock::time_point NotificationSystem::settleMoves(bool drained) {
    ScopedMutexLock lock(mRegistryLock);
    FolderMoves::Clock::time_point due = FolderMoves::Clock::time_point::max();
    for (FileSystemWatcher* watcher : mRegistry) {
        if (drained)
            watcher->getMoves().settle(nullptr);
        due = std::min(due, watcher->getMoves().nextDue());
    }
    return due;
}

void NotificationSystem::dropMovedOutWhenDrained() {
    using Clock = FolderMoves::Clock;
    int const fd = getFd();
    // While nothing is queued the reader waits for each departure to fall due in turn, and goes on
    // at once with whatever comes first: no event waits for a move.
    for (;;) {
        bool const drained = !waitForEvents(fd, 0);
        Clock::time_point const due = settleMoves(drained);
        if (due == Clock::time_point::max())
            return;
        bool more = !drained;
        Clock::time_point now = Clock::now();
        if (!more && due > now) {
            more = waitForEvents(fd, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
            now = Clock::now();
        }
        if (due <= now) {
            uint64_t const queued = queuedBytes(fd);
            ScopedMutexLock lock(mRegistryLock);
            for (FileSystemWatcher* watcher : mRegistry)
                watcher->getMoves().expire(now, mDeliveredBytes, queued);
        }
        if (more)
            return;
    }
}

void NotificationSystem::checkAfterOverflow() {
    reportQueueOverflow();
    // Whatever was lost, the trees are made to hold every folder there is again; the folders on
    // their way are found where they went, as their arrivals may be among what was lost.
    ScopedMutexLock lock(mRegistryLock);
    for (FileSystemWatcher* watcher : mRegistry) {
        watcher->getMoves().dropAll();
        watcher->checkSubHierarchyWatchers();
    }
}

void NotificationSystem::handleRecords(unsigned char const* buffer, size_t size) {
    mDeliveredBytes += size;
    struct Delivering {
        explicit Delivering(NotificationSystem const* system) { deliveringSystem = system; }
        ~Delivering() { deliveringSystem = nullptr; }
    } delivering(this);
    decodeInotifyRecords(
        buffer, size,
        [this](InotifyEvent const& event) {
            // Whatever one event costs, the reader goes on with the next one.
            try {
                dispatchEvent(event);
            } catch (base::core::Exception const& e) {
                logUndeliveredEvent(e.getMessage().getStdString().c_str());
            } catch (std::exception const& e) {
                logUndeliveredEvent(e.what());
            }
        },
        [this] {
            try {
                checkAfterOverflow();
            } catch (base::core::Exception const& e) {
                logUndeliveredEvent(e.getMessage().getStdString().c_str());
            } catch (std::exception const& e) {
                logUndeliveredEvent(e.what());
            }
        });
}

void NotificationSystem::dispatchEvent(InotifyEvent const& event) {
    EventClass const kind = classify(event.mask);
    if (kind == EventClass::ignored)
        return;
    ScopedMutexLock lock(mRegistryLock);
    for (FileSystemWatcher* watcher : mRegistry)
        watcher->getMoves().settle(&event);
    mWatches.collect(event.wd, mEventNodes);
    // Empties the scratch list on every way out; the last reference to a node that left its tree
    // goes here.
    struct Clear {
        std::vector<base::core::SmartPtr<DirectoryWatcher>>& nodes;
        ~Clear() { nodes.clear(); }
    } clear{mEventNodes};
    if (mEventNodes.empty())
        return;
    String const name = textOfNativeName(event.name, event.nameLength);
    // Tree by tree in the order they were registered (a tree that watched the folder first may
    // have been made later); a tree being destroyed is no longer registered and hears nothing.
    for (FileSystemWatcher* watcher : mRegistry) {
        // A tree hears only what it asked for, but keeps up with its folders whatever it hears.
        bool const report = (event.mask & watcher->getMask() & REPORTED_EVENTS) != 0;
        if (!report && !(watcher->isRecursive() && kind != EventClass::modified))
            continue;
        for (base::core::SmartPtr<DirectoryWatcher> const& node : mEventNodes) {
            // A node that an earlier node's handling of this same event took out of its tree is
            // skipped.
            if (&node->getOwner() != watcher || node->isDetached())
                continue;
            switch (kind) {
                case EventClass::created:
                    node->onCreated(event, name, report);
                    break;
                case EventClass::deleted:
                    node->onDeleted(event, name, report);
                    break;
                case EventClass::modified:
                    if (report)
                        node->onModified(event, name);
                    break;
                case EventClass::ignored:
                    break;
            }
        }
    }
}

}  // namespace file_notification
