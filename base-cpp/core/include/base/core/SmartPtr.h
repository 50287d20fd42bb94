/*
 * Gives shared objects an owning pointer that works with both reference-counting roots: the
 * overloads below pick Object's or RefCountable's counter by the target's static type. Storing a
 * non-null pointer takes one count, and dropping one (reset, destructor, reassignment) releases
 * one; moves hand the count over without touching the counter.
 */
#pragma once

#include "base/core/Object.h"
#include "base/core/RefCountable.h"

#include <cstddef>

namespace base::core {

// How a SmartPtr takes and releases its target depends on the root the target derives from.
inline void takeReference(Object const* target) { target->incrementRefCount(); }
inline void releaseReference(Object const* target) { target->decrementRefCount(); }
inline void takeReference(RefCountable const* target) { target->take(); }
inline void releaseReference(RefCountable const* target) { target->release(); }

// The owning reference to a reference-counted object: exactly one pointer; holding a non-null
// pointer means holding one count of the target.
template <class T>
class SmartPtr {
public:
    constexpr SmartPtr() : mTarget(nullptr) {}
    constexpr SmartPtr(std::nullptr_t) : mTarget(nullptr) {}
    // A RefCountable starts at count 0, so wrapping a new one brings it to 1; wrapping one raw
    // pointer in two SmartPtrs gives two counts.
    SmartPtr(T* target) : mTarget(target) {
        if (mTarget)
            takeReference(mTarget);
    }
    SmartPtr(SmartPtr const& other) : SmartPtr(other.mTarget) {}
    template <class U>
    SmartPtr(SmartPtr<U> const& other) : SmartPtr(other.get()) {}
    SmartPtr(SmartPtr&& other) noexcept : mTarget(other.mTarget) { other.mTarget = nullptr; }
    ~SmartPtr() { reset(); }

    SmartPtr& operator=(T* target) {
        // The new target is taken before the old one is released, so assigning a pointer kept
        // alive only by the old target cannot free it in between; assigning the current target
        // does nothing.
        if (target != mTarget) {
            if (target)
                takeReference(target);
            T* old = mTarget;
            mTarget = target;
            if (old)
                releaseReference(old);
        }
        return *this;
    }
    SmartPtr& operator=(SmartPtr const& other) { return *this = other.mTarget; }
    SmartPtr& operator=(SmartPtr&& other) noexcept {
        if (this != &other) {
            T* old = mTarget;
            mTarget = other.mTarget;
            other.mTarget = nullptr;
            if (old)
                releaseReference(old);
        }
        return *this;
    }

    // mTarget is cleared before the release, so code run by the target's destruction that reaches
    // this SmartPtr again finds it already empty.
    void reset() {
        T* old = mTarget;
        mTarget = nullptr;
        if (old)
            releaseReference(old);
    }

    T* get() const { return mTarget; }
    T* operator->() const { return mTarget; }
    T& operator*() const { return *mTarget; }
    explicit operator bool() const { return mTarget != nullptr; }
    bool operator==(SmartPtr const& other) const { return mTarget == other.mTarget; }
    bool operator!=(SmartPtr const& other) const { return mTarget != other.mTarget; }

private:
    T* mTarget;
};

}  // namespace base::core
