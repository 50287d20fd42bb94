#pragma once

#include "base/core/Mutex.h"
#include "base/core/SmartPtr.h"
#include "file_notification/InotifyEvent.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace file_notification {

class DirectoryWatcher;

// The folders of one tree on their way from one place to another, from the delivery of a move
// out of its place to its arrival or its expiry. The kernel queues the two halves of a rename one
// after the other (inotify(7)), so the node of a folder that left waits here with the watches
// below it: its arrival puts it at its new place, with whatever happened in the folder meanwhile.
// A folder whose arrival has not come within MOVE_ARRIVAL_WAIT of its departure has left the
// tree, and its node and watches go, however busy the tree is. A walk that finds a folder at its
// new place first (the kernel shows a rename a moment before it queues its first half) claims it
// for as long.
//
// The reader thread delivers departures and arrivals and asks when to look again; walks on any
// thread tell of folders they find at a new place before their departure is delivered. Every
// operation takes the tree's lock; nodes are put back or dropped after it is released.
class FolderMoves {
public:
    using Clock = std::chrono::steady_clock;
    // The two halves of a rename come microseconds to a few milliseconds apart on a loaded
    // machine; a folder that left the tree keeps its watches only this much longer.
    static constexpr Clock::duration MOVE_ARRIVAL_WAIT = std::chrono::milliseconds(100);

    explicit FolderMoves(base::core::RecursiveMutex& treeLock) : mTreeLock(treeLock) {}
    FolderMoves(FolderMoves const&) = delete;
    FolderMoves& operator=(FolderMoves const&) = delete;

    // node, already out of its parent's children, left its place by the move cookie.
    void depart(uint32_t cookie, base::core::SmartPtr<DirectoryWatcher> const& node);
    // A folder arrived below parent as nativeName by the move cookie: the node waiting for it
    // goes there. False when none waits (the folder comes from outside the tree).
    bool arrive(uint32_t cookie, DirectoryWatcher& parent, std::string const& nativeName);
    // A walk found the departed node's folder and took the node there itself.
    void forget(DirectoryWatcher const& node);
    // A walk found the folder of wd below parent as nativeName while the folder's node is still
    // at its old place: the node goes there once its departure is delivered.
    void claim(int wd, base::core::SmartPtr<DirectoryWatcher> const& parent, std::string const& nativeName);

    // Before each event, and when nothing is queued (event null): a departed folder that a walk
    // found goes there, unless the event is its own arrival.
    void settle(InotifyEvent const* event);
    // When the first departure or claim falls due; Clock::time_point::max() when none waits.
    Clock::time_point nextDue() const;
    // A departure or claim whose time is up goes once every byte the kernel held when its time
    // was up has been delivered: the other half of the move would have been among them. A
    // departed folder goes where a walk found it, if one did; else it has left the tree.
    // delivered: the bytes read from the queue so far; queued: the bytes it holds now.
    void expire(Clock::time_point now, uint64_t delivered, uint64_t queued);
    // The tree goes, or events were lost (the arrivals among them): every node on its way goes,
    // and every claim.
    void dropAll();

private:
    // The end of a wait for the other half of a move.
    struct Expiry {
        Clock::time_point due;
        bool overdue;
        uint64_t drainedAt;  // once overdue: what delivered must reach

        Expiry() : due(Clock::now() + MOVE_ARRIVAL_WAIT), overdue(false), drainedAt(0) {}
        bool isOver(Clock::time_point now, uint64_t delivered, uint64_t queued);
    };
    struct Departure {
        uint32_t cookie;
        base::core::SmartPtr<DirectoryWatcher> node;
        Expiry expiry;
    };
    struct Claim {
        int wd;
        base::core::SmartPtr<DirectoryWatcher> parent;
        std::string nativeName;
        Expiry expiry;
    };
    struct Placing {
        base::core::SmartPtr<DirectoryWatcher> node;
        base::core::SmartPtr<DirectoryWatcher> parent;  // null: the node is dropped
        std::string nativeName;
    };

    // Takes the departures that a claim places (all but the one the arrival of cookie takes, if
    // any) into placing, with the lock held.
    void takeClaimed(uint32_t const* arrivalCookie, std::vector<Placing>& placing);
    static void place(std::vector<Placing> const& placing);

    base::core::RecursiveMutex& mTreeLock;
    std::vector<Departure> mDepartures;
    std::vector<Claim> mClaims;
};

}  // namespace file_notification
