#include "file_notification/DirectoryWatcher.h"

#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "file_notification/DirectoryWalk.h"
#include "file_notification/FileNames.h"
#include "file_notification/FileSystemWatcher.h"
#include "file_notification/NotificationSystem.h"

#include <dirent.h>
#include <sys/inotify.h>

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

DirectoryWatcher::DirectoryWatcher(FileSystemWatcher& owner, DirectoryWatcher* parent, std::string const& nativeName)
    : mWd(-1),
      mName(textOfNativeName(nativeName)),
      mNativeName(nativeName),
      mParent(parent),
      mOwner(&owner),
      mDetached(false) {}

DirectoryWatcher::~DirectoryWatcher() = default;

SmartPtr<DirectoryWatcher> DirectoryWatcher::create(FileSystemWatcher& owner, DirectoryWatcher* parent,
                                                    std::string const& nativeName, std::string const& nativePath) {
    // Without one event bit the kernel would keep a watch that reports nothing.
    if ((owner.getMask() & IN_ALL_EVENTS) == 0)
        return nullptr;
    SmartPtr<DirectoryWatcher> node(new DirectoryWatcher(owner, parent, nativeName));
    NotificationSystem& system = owner.getSystem();
    int const wd = system.getWatches().add(system.getFd(), node.get(), nativePath, owner.getMask());
    if (wd < 0) {
        if (errno == ENOSPC)
            reportWatchLimit(owner, nativePath);
        return nullptr;
    }
    node->mWd = wd;
    return node;
}

std::vector<SmartPtr<DirectoryWatcher>> DirectoryWatcher::getChildren() const {
    ScopedMutexLock lock(mLock);
    return mChildren;
}

void DirectoryWatcher::appendRelativePrefix(StringBuilder& builder) const {
    if (!mParent)
        return;
    mParent->appendRelativePrefix(builder);
    builder.append(mName);
    builder.append(base::core::Char('/'));
}

String DirectoryWatcher::relativePathOf(String const& entry) const {
    StringBuilder builder;
    appendRelativePrefix(builder);
    builder.append(entry);
    return String(builder);
}

void DirectoryWatcher::notifyCreated(String const& relativePath) { mOwner->notifyCreated(relativePathOf(relativePath)); }

void DirectoryWatcher::notifyDeleted(String const& relativePath) { mOwner->notifyDeleted(relativePathOf(relativePath)); }

void DirectoryWatcher::notifyModified(String const& relativePath) {
    mOwner->notifyModified(relativePathOf(relativePath));
}

void DirectoryWatcher::appendPath(StringBuilder& builder) const {
    if (!mParent) {
        mOwner->appendPath(builder);
        return;
    }
    mParent->appendPath(builder);
    builder.append(base::core::Char('/'));
    builder.append(mName);
}

void DirectoryWatcher::appendNativePath(std::string& path) const {
    if (!mParent) {
        path += mOwner->getNativeRootPath();
        return;
    }
    mParent->appendNativePath(path);
    path += '/';
    path += mNativeName;
}

SmartPtr<DirectoryWatcher> DirectoryWatcher::addChild(std::string const& nativePath, std::string const& nativeName) {
    ScopedMutexLock lock(mLock);
    if (isDetached())
        return nullptr;
    for (SmartPtr<DirectoryWatcher> const& existing : mChildren) {
        if (existing->mNativeName == nativeName)
            return nullptr;
    }
    SmartPtr<DirectoryWatcher> child = create(*mOwner, this, nativeName, nativePath);
    if (child)
        mChildren.push_back(child);
    // The walk of the child runs without the lock; the caller's reference keeps the child valid
    // should the reader take it out of the tree meanwhile, and a detached child takes no further
    // children.
    return child;
}

void DirectoryWatcher::onCreated(InotifyEvent const& event, String const& name) {
    notifyCreated(name);
    if ((event.mask & IN_ISDIR) && mOwner->isRecursive()) {
        std::string path;
        appendNativePath(path);
        path += '/';
        path.append(event.name, event.nameLength);
        WalkStack walkStack;
        AddedFolder const added = addEntry(*this, path, std::string(event.name, event.nameLength), DT_DIR, walkStack);
        if (added.node)
            walkDirectory(*added.node, added.path, walkStack);
    }
}

void DirectoryWatcher::onDeleted(InotifyEvent const& event, String const& name) {
    notifyDeleted(name);
    if (!mOwner->isRecursive())
        return;
    // Any child of the name goes, a folder's or a symbolic link's: its events must not go on
    // under a name that is gone.
    SmartPtr<DirectoryWatcher> gone;
    {
        ScopedMutexLock lock(mLock);
        for (auto child = mChildren.begin(); child != mChildren.end(); ++child) {
            if ((*child)->mNativeName.size() == event.nameLength &&
                (*child)->mNativeName.compare(0, event.nameLength, event.name, event.nameLength) == 0) {
                gone = *child;
                mChildren.erase(child);
                break;
            }
        }
    }
    if (gone)
        gone->detach();
}

void DirectoryWatcher::onModified(InotifyEvent const&, String const& name) { notifyModified(name); }

void DirectoryWatcher::detach() {
    std::vector<SmartPtr<DirectoryWatcher>> children;
    {
        ScopedMutexLock lock(mLock);
        if (isDetached())
            return;
        mDetached.store(true, std::memory_order_release);
        children.swap(mChildren);
    }
    NotificationSystem& system = mOwner->getSystem();
    system.getWatches().remove(system.getFd(), this, mWd);
    for (SmartPtr<DirectoryWatcher> const& child : children)
        child->detach();
}

}  // namespace file_notification
