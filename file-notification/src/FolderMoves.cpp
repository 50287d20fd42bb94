/*
 * Pairs the folders that left a place in the tree with the place they went to: a departure keeps a
 * moved folder's node and its watches, and an arrival with the same cookie, or a claim from a walk
 * that found the same watch elsewhere, decides where it goes. Both lists are guarded by the
 * owner's tree lock. The nodes chosen are placed once that lock is released, and a departure or
 * claim left unpaired expires after its due time once the events queued at that time have been
 * read.
 */
#include "file_notification/FolderMoves.h"

#include "file_notification/DirectoryWatcher.h"

#include <sys/inotify.h>

#include <algorithm>

namespace file_notification {

using base::core::ScopedMutexLock;
using base::core::SmartPtr;

void FolderMoves::depart(uint32_t cookie, SmartPtr<DirectoryWatcher> const& node) {
    ScopedMutexLock lock(mTreeLock);
    mDepartures.push_back(Departure{cookie, node, Expiry()});
}

// Returns false when no departure has this cookie, so the caller treats the folder as a new one.
bool FolderMoves::arrive(uint32_t cookie, DirectoryWatcher& parent, std::string const& nativeName) {
    std::vector<Placing> placing;
    {
        ScopedMutexLock lock(mTreeLock);
        auto const departure = std::find_if(mDepartures.begin(), mDepartures.end(),
                                            [&](Departure const& d) { return d.cookie == cookie; });
        if (departure == mDepartures.end())
            return false;
        SmartPtr<DirectoryWatcher> const node = departure->node;
        mDepartures.erase(departure);
        // A walk that found the folder where it arrives told of this move; one that found it
        // elsewhere is ahead of the events and tells of a later move.
        mClaims.erase(std::remove_if(mClaims.begin(), mClaims.end(),
                                     [&](Claim const& c) {
                                         return c.wd == node->getWd() && c.parent.get() == &parent &&
                                                c.nativeName == nativeName;
                                     }),
                      mClaims.end());
        placing.push_back(Placing{node, SmartPtr<DirectoryWatcher>(&parent), nativeName});
    }
    // Placing happens without the lock, because takeBack takes the tree lock itself and the walks
    // that follow read folders.
    place(placing);
    return true;
}

// Used when a parentless node is adopted elsewhere, so that it cannot be placed a second time.
void FolderMoves::forget(DirectoryWatcher const& node) {
    ScopedMutexLock lock(mTreeLock);
    mDepartures.erase(std::remove_if(mDepartures.begin(), mDepartures.end(),
                                     [&](Departure const& d) { return d.node.get() == &node; }),
                      mDepartures.end());
}

void FolderMoves::claim(int wd, SmartPtr<DirectoryWatcher> const& parent, std::string const& nativeName) {
    ScopedMutexLock lock(mTreeLock);
    mClaims.push_back(Claim{wd, parent, nativeName, Expiry()});
}

// Needs the tree lock held. The departure whose cookie matches the arrival being handled is
// skipped, because arrive places it where that event says.
void FolderMoves::takeClaimed(uint32_t const* arrivalCookie, std::vector<Placing>& placing) {
    if (mDepartures.empty() || mClaims.empty())
        return;
    for (size_t d = 0; d < mDepartures.size();) {
        SmartPtr<DirectoryWatcher> const node = mDepartures[d].node;
        auto const claim =
            std::find_if(mClaims.begin(), mClaims.end(), [&](Claim const& c) { return c.wd == node->getWd(); });
        if ((arrivalCookie && mDepartures[d].cookie == *arrivalCookie) || claim == mClaims.end()) {
            ++d;
            continue;
        }
        placing.push_back(Placing{node, claim->parent, claim->nativeName});
        mClaims.erase(claim);
        mDepartures.erase(mDepartures.begin() + static_cast<std::ptrdiff_t>(d));
    }
}

void FolderMoves::settle(InotifyEvent const* event) {
    std::vector<Placing> placing;
    {
        ScopedMutexLock lock(mTreeLock);
        // A null event means the queue is drained, and then no departure is held back.
        bool const arrival = event && (event->mask & IN_MOVED_TO) && (event->mask & IN_ISDIR);
        takeClaimed(arrival ? &event->cookie : nullptr, placing);
    }
    place(placing);
}

FolderMoves::Clock::time_point FolderMoves::nextDue() const {
    ScopedMutexLock lock(mTreeLock);
    Clock::time_point next = Clock::time_point::max();
    for (Departure const& departure : mDepartures)
        next = std::min(next, departure.expiry.due);
    for (Claim const& claim : mClaims)
        next = std::min(next, claim.expiry.due);
    return next;
}

// Once due passes, the mark becomes all bytes read so far plus those queued; for example 1000
// delivered and 200 queued gives 1200, so the entry lasts until 1200 bytes are delivered or the
// queue is empty.
bool FolderMoves::Expiry::isOver(Clock::time_point now, uint64_t delivered, uint64_t queued) {
    if (!overdue && due <= now) {
        overdue = true;
        drainedAt = delivered + queued;
    }
    return overdue && (queued == 0 || delivered >= drainedAt);
}

void FolderMoves::expire(Clock::time_point now, uint64_t delivered, uint64_t queued) {
    std::vector<Placing> placing;
    {
        ScopedMutexLock lock(mTreeLock);
        // A claim that goes now may have met its departure in the last read.
        takeClaimed(nullptr, placing);
        for (size_t d = 0; d < mDepartures.size();) {
            Departure& departure = mDepartures[d];
            if (!departure.expiry.isOver(now, delivered, queued)) {
                ++d;
                continue;
            }
            // Where a walk found it, if one did; else the folder has left the tree.
            auto const claim = std::find_if(mClaims.begin(), mClaims.end(),
                                            [&](Claim const& c) { return c.wd == departure.node->getWd(); });
            if (claim != mClaims.end()) {
                placing.push_back(Placing{departure.node, claim->parent, claim->nativeName});
                mClaims.erase(claim);
            } else {
                // A null parent makes place detach the node and its watches.
                placing.push_back(Placing{departure.node, nullptr, std::string()});
            }
            mDepartures.erase(mDepartures.begin() + static_cast<std::ptrdiff_t>(d));
        }
        // Claims that met no departure go on their own expiry.
        for (size_t c = 0; c < mClaims.size();) {
            if (mClaims[c].expiry.isOver(now, delivered, queued))
                mClaims.erase(mClaims.begin() + static_cast<std::ptrdiff_t>(c));
            else
                ++c;
        }
    }
    place(placing);
}

void FolderMoves::dropAll() {
    std::vector<Departure> gone;
    {
        ScopedMutexLock lock(mTreeLock);
        mClaims.clear();
        gone.swap(mDepartures);
    }
    for (Departure const& departure : gone)
        departure.node->detach();
}

// takeBack refuses a name already in use, a detached parent, or a move below itself, and the node
// is then detached; on success, the folders made while it was out of the tree are looked for.
void FolderMoves::place(std::vector<Placing> const& placing) {
    for (Placing const& p : placing) {
        if (p.parent && p.parent->takeBack(p.node, p.nativeName))
            p.node->checkUncheckedFolders();
        else
            p.node->detach();
    }
}

}  // namespace file_notification
