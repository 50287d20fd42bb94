#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace base::core {

class String;

// Empty base of Object; no fields and no virtual operations of its own.
class ObjectBase {};

// Root of the library's polymorphic, reference-counted objects. The layout (virtual-table pointer,
// then a 32-bit count) and the order of the virtual operations are shared with plug-ins that bind
// these names from their host process.
class Object : public ObjectBase {
public:
    // A count with any bit of the top byte set belongs to a deleted object (or to no object at all).
    static constexpr uint32_t OBJECT_WAS_DELETED_MASK = 0xFF000000u;

    Object();
    Object(Object const&);
    Object& operator=(Object const&) { return *this; }
    virtual ~Object();

    virtual String asString() const;
    virtual Object const* getObject() const;
    virtual Object* getObject();
    virtual bool shouldDeleteWhenNoLongerReferenced();
    virtual void doDeleteObject();

    int incrementRefCount() const;
    int decrementRefCount() const;
    int getRefCount() const;
    // Marks an object with automatic or static storage so that releasing holders never deletes it.
    void allocatedOnStack() const;
    void objectResurrected();
    char const* getClassName() const;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

protected:
    // A count of the caller's choice, built by constant initialisation, so that a process-wide
    // object exists before any static initialiser runs.
    constexpr explicit Object(int32_t initialCount) : mRefCount(initialCount) {}

private:
    friend struct LayoutProbe;
    mutable std::atomic<int32_t> mRefCount;
};

}  // namespace base::core
