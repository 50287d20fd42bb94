#include "file_notification/DirectoryWatcher.h"

#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "file_notification/DirectoryWalk.h"
#include "file_notification/FileNames.h"
#include "file_notification/FileSystemWatcher.h"
#include "file_notification/NotificationSystem.h"

#include <dirent.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>

namespace file_notification {

using base::core::ScopedMutexLock;
using base::core::SmartPtr;
using base::core::String;
using base::core::StringBuilder;

namespace {

// The kernel refused a watch for its per-user limit: said once per tree, as every further
// folder of the tree fails the same way.
void reportWatchLimit(FileSystemWatcher& owner, std::string const& path) {
    if (!owner.takeWatchLimitReport())
        return;
    base::core::log(String(), base::core::LogSeverity::warning,
                    StringBuilder() + "Could not watch folder " + textOfNativeName(path) +
                        " and further folders of its tree: the limit of inotify watches is reached"
                        " (/proc/sys/user/max_inotify_watches); changes in them are not reported");
}

}  // namespace

DirectoryWatcher::DirectoryWatcher(FileSystemWatcher& owner, DirectoryWatcher* parent, std::string const& nativeName,
                                   bool viaLink)
    : mWd(-1),
      mName(textOfNativeName(nativeName)),
      mNativeName(nativeName),
      mParent(parent),
      mOwner(&owner),
      mViaLink(viaLink),
      mUnchecked(false),
      mDetached(false) {}

DirectoryWatcher::~DirectoryWatcher() = default;

SmartPtr<DirectoryWatcher> DirectoryWatcher::create(FileSystemWatcher& owner, DirectoryWatcher* parent,
                                                    std::string const& nativeName, std::string const& nativePath,
                                                    bool viaLink) {
    // Without one event bit the kernel would keep a watch that reports nothing.
    if ((owner.getMask() & IN_ALL_EVENTS) == 0)
        return nullptr;
    SmartPtr<DirectoryWatcher> node(new DirectoryWatcher(owner, parent, nativeName, viaLink));
    NotificationSystem& system = owner.getSystem();
    int const wd = system.getWatches().add(system.getFd(), node.get(), nativePath, owner.getWatchMask());
    if (wd < 0) {
        if (errno == ENOSPC)
            reportWatchLimit(owner, nativePath);
        return nullptr;
    }
    node->mWd = wd;
    return node;
}

String DirectoryWatcher::getName() const {
    ScopedMutexLock lock(mOwner->getTreeLock());
    return mName;
}

std::vector<SmartPtr<DirectoryWatcher>> DirectoryWatcher::getChildren() const {
    ScopedMutexLock lock(mOwner->getTreeLock());
    return mChildren;
}

bool DirectoryWatcher::appendRelativePrefix(StringBuilder& builder) const {
    if (!mParent)
        return mOwner->getRoot() == this;
    if (!mParent->appendRelativePrefix(builder))
        return false;
    builder.append(mName);
    builder.append(base::core::Char('/'));
    return true;
}

void DirectoryWatcher::notify(void (Watcher::*notification)(String const&), String const& entry) {
    StringBuilder builder;
    {
        ScopedMutexLock lock(mOwner->getTreeLock());
        // A folder moved out of the tree has no path in it until it is found again.
        if (!appendRelativePrefix(builder))
            return;
    }
    builder.append(entry);
    (mOwner->*notification)(String(builder));
}

void DirectoryWatcher::notifyCreated(String const& relativePath) { notify(&Watcher::notifyCreated, relativePath); }

void DirectoryWatcher::notifyDeleted(String const& relativePath) { notify(&Watcher::notifyDeleted, relativePath); }

void DirectoryWatcher::notifyModified(String const& relativePath) { notify(&Watcher::notifyModified, relativePath); }

void DirectoryWatcher::appendPath(StringBuilder& builder) const {
    ScopedMutexLock lock(mOwner->getTreeLock());
    if (!mParent) {
        mOwner->appendPath(builder);
        return;
    }
    mParent->appendPath(builder);
    builder.append(base::core::Char('/'));
    builder.append(mName);
}

bool DirectoryWatcher::appendNativePath(std::string& path) const {
    ScopedMutexLock lock(mOwner->getTreeLock());
    if (!mParent) {
        path += mOwner->getNativeRootPath();
        return mOwner->getRoot() == this;
    }
    if (!mParent->appendNativePath(path))
        return false;
    path += '/';
    path += mNativeName;
    return true;
}

bool DirectoryWatcher::isInTree() const {
    DirectoryWatcher const* at = this;
    while (at->mParent)
        at = at->mParent;
    return mOwner->getRoot() == at;
}

bool DirectoryWatcher::isOrIsAbove(DirectoryWatcher const& node) const {
    for (DirectoryWatcher const* at = &node; at; at = at->mParent) {
        if (at == this)
            return true;
    }
    return false;
}

void DirectoryWatcher::adopt(SmartPtr<DirectoryWatcher> const& node, std::string const& nativeName) {
    if (DirectoryWatcher* oldParent = node->mParent) {
        auto& siblings = oldParent->mChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    } else {
        mOwner->getMoves().forget(*node);
    }
    node->mParent = this;
    node->mNativeName = nativeName;
    node->mName = textOfNativeName(nativeName);
    mChildren.push_back(node);
}

void DirectoryWatcher::unregisterWatch() {
    NotificationSystem& system = mOwner->getSystem();
    system.getWatches().remove(system.getFd(), this, mWd);
}

SmartPtr<DirectoryWatcher> DirectoryWatcher::addChild(std::string const& nativePath, std::string const& nativeName,
                                                      bool viaLink, WalkMode mode) {
    ScopedMutexLock lock(mOwner->getTreeLock());
    // A folder moved out has no path in the tree: a walk still inside it reads what is at its
    // old path now.
    if (isDetached() || !isInTree())
        return nullptr;
    SmartPtr<DirectoryWatcher> existing;
    for (SmartPtr<DirectoryWatcher> const& child : mChildren) {
        if (child->mNativeName == nativeName)
            existing = child;
    }
    // A revisit goes into the child, whose folder the walk reads only where its path still leads.
    if (existing && mode != WalkMode::checking)
        return mode == WalkMode::revisiting ? existing : nullptr;
    SmartPtr<DirectoryWatcher> child = create(*mOwner, this, nativeName, nativePath, viaLink);
    // The path of a folder just found went away: the folder, or one above it, moved on by events
    // still queued. It is looked for again once they are delivered.
    if (!child && !existing && errno == ENOENT)
        markUnchecked();
    if (existing) {
        // The kernel gives the folder's own watch again: the child still watches what is there.
        if (child && child->mWd == existing->mWd) {
            child->unregisterWatch();
            return existing;
        }
        mChildren.erase(std::find(mChildren.begin(), mChildren.end(), existing));
        existing->detach();
    }
    if (!child)
        return nullptr;
    if (!viaLink) {
        // The folder has a node elsewhere in this tree: it was moved here, and its node comes
        // along with the watches below it rather than a second node for the same folder.
        if (SmartPtr<DirectoryWatcher> const other = mOwner->getSystem().getWatches().findFolderNode(child->mWd, *child)) {
            child->unregisterWatch();
            if (other->isOrIsAbove(*this))
                return nullptr;
            bool const inTree = other->isInTree();
            if (inTree && mode != WalkMode::checking) {
                // Still at its old place: its move is yet to be delivered, and the events queued
                // before it belong there. The node comes here once it has moved out.
                mOwner->getMoves().claim(other->mWd, SmartPtr<DirectoryWatcher>(this), nativeName);
                return nullptr;
            }
            adopt(other, nativeName);
            // Back from outside the tree, where what was made in it had no path to be watched by.
            if (!inTree)
                other->markUnchecked();
            return other;
        }
    }
    mChildren.push_back(child);
    // The walk of the child runs without the lock; the caller's reference keeps the child valid
    // should the reader take it out of the tree meanwhile, and a detached child takes no further
    // children.
    return child;
}

void DirectoryWatcher::dropChildrenExcept(std::vector<DirectoryWatcher*> const& kept) {
    std::vector<SmartPtr<DirectoryWatcher>> gone;
    {
        ScopedMutexLock lock(mOwner->getTreeLock());
        auto const stays = std::partition(mChildren.begin(), mChildren.end(), [&](SmartPtr<DirectoryWatcher> const& c) {
            return std::find(kept.begin(), kept.end(), c.get()) != kept.end();
        });
        gone.assign(stays, mChildren.end());
        mChildren.erase(stays, mChildren.end());
    }
    for (SmartPtr<DirectoryWatcher> const& child : gone)
        child->detach();
}

bool DirectoryWatcher::takeBack(SmartPtr<DirectoryWatcher> const& moved, std::string const& nativeName) {
    ScopedMutexLock lock(mOwner->getTreeLock());
    bool const nameTaken = std::any_of(mChildren.begin(), mChildren.end(),
                                       [&](SmartPtr<DirectoryWatcher> const& c) { return c->mNativeName == nativeName; });
    if (nameTaken || isDetached() || moved->isOrIsAbove(*this))
        return false;
    adopt(moved, nativeName);
    return true;
}

bool DirectoryWatcher::watchesOpenFolder(int folderFd) const {
    NotificationSystem& system = mOwner->getSystem();
    return system.getWatches().isWatchOf(system.getFd(), mWd, folderFd, mOwner->getWatchMask());
}

void DirectoryWatcher::checkUncheckedFolders() {
    std::vector<SmartPtr<DirectoryWatcher>> unchecked;
    {
        ScopedMutexLock lock(mOwner->getTreeLock());
        std::vector<DirectoryWatcher*> pending{this};
        while (!pending.empty()) {
            DirectoryWatcher* node = pending.back();
            pending.pop_back();
            if (node->isUnchecked())
                unchecked.emplace_back(node);
            for (SmartPtr<DirectoryWatcher> const& child : node->mChildren)
                pending.push_back(child.get());
        }
    }
    // Outermost first: the check of a folder checks those below it too.
    for (SmartPtr<DirectoryWatcher> const& node : unchecked) {
        std::string path;
        if (!node->isUnchecked() || !node->appendNativePath(path))
            continue;
        WalkStack walkStack;
        walkDirectory(*node, path, walkStack, WalkMode::revisiting);
    }
}

void DirectoryWatcher::onCreated(InotifyEvent const& event, String const& name, bool report) {
    if (report)
        notifyCreated(name);
    if (!(event.mask & IN_ISDIR) || !mOwner->isRecursive())
        return;
    std::string const nativeName(event.name, event.nameLength);
    // The arrival of a folder that left a place in this tree: its node and the watches below it
    // move along, whatever happened to the folder since (the events that tell are still queued).
    if ((event.mask & IN_MOVED_TO) && mOwner->getMoves().arrive(event.cookie, *this, nativeName))
        return;
    std::string path;
    if (!appendNativePath(path)) {
        // Out of the tree, where the new folder has no path to be watched by: it is found once
        // this folder is back and read at its place.
        markUnchecked();
        return;
    }
    path += '/';
    path += nativeName;
    WalkStack walkStack;
    AddedFolder const added = addEntry(*this, path, nativeName, DT_DIR, walkStack);
    if (added.node)
        walkDirectory(*added.node, added.path, walkStack);
}

void DirectoryWatcher::onDeleted(InotifyEvent const& event, String const& name, bool report) {
    if (report)
        notifyDeleted(name);
    if (!mOwner->isRecursive())
        return;
    // Any child of the name goes, a folder's or a symbolic link's: its events must not go on
    // under a name that is gone.
    SmartPtr<DirectoryWatcher> gone;
    {
        ScopedMutexLock lock(mOwner->getTreeLock());
        for (auto child = mChildren.begin(); child != mChildren.end(); ++child) {
            if ((*child)->mNativeName.size() == event.nameLength &&
                (*child)->mNativeName.compare(0, event.nameLength, event.name, event.nameLength) == 0) {
                gone = *child;
                mChildren.erase(child);
                break;
            }
        }
        // A folder moved away keeps its watches while its arrival may still be queued: the
        // events queued for it meanwhile are then reported where it went.
        if (gone && (event.mask & IN_MOVED_FROM) && (event.mask & IN_ISDIR) && !gone->mViaLink) {
            gone->mParent = nullptr;
            mOwner->getMoves().depart(event.cookie, gone);
            return;
        }
    }
    if (gone)
        gone->detach();
}

void DirectoryWatcher::onModified(InotifyEvent const&, String const& name) { notifyModified(name); }

void DirectoryWatcher::detach() {
    std::vector<SmartPtr<DirectoryWatcher>> children;
    {
        ScopedMutexLock lock(mOwner->getTreeLock());
        if (isDetached())
            return;
        mDetached.store(true, std::memory_order_release);
        children.swap(mChildren);
    }
    unregisterWatch();
    for (SmartPtr<DirectoryWatcher> const& child : children)
        child->detach();
}

}  // namespace file_notification
