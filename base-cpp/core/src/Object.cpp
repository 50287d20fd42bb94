/*
 * A base class with an atomic reference count. When decrementRefCount takes the count from 1 to 0
 * and shouldDeleteWhenNoLongerReferenced agrees, the object deletes itself. The destructor stores
 * a marker mask in the count, so a later decrement can be caught by the assertion. Class-level new
 * and delete serve sizes that fit an ObjectPool size class from the pools' free queues. Memory
 * outside every pool block comes from malloc and goes back to free.
 */
#include "base/core/Object.h"

#include "base/core/ObjectPool.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "AssertionSite.h"

#include <cstdlib>
#include <new>
#include <typeinfo>

namespace base::core {

Object::Object() : mRefCount(0) {}

// A copy starts at count 0, because the references to the source do not refer to it.
Object::Object(Object const&) : ObjectBase(), mRefCount(0) {}

Object::~Object() { mRefCount.exchange(int32_t(OBJECT_WAS_DELETED_MASK)); }

String Object::asString() const {
    StringBuilder builder;
    builder.append(getClassName());
    builder.append(Char('@'));
    // The object's address is appended in hexadecimal after '@'.
    builder.append(reinterpret_cast<unsigned long>(this), 16);
    return String(builder);
}

Object const* Object::getObject() const { return this; }

Object* Object::getObject() { return this; }

bool Object::shouldDeleteWhenNoLongerReferenced() { return true; }

void Object::doDeleteObject() { delete this; }

int Object::incrementRefCount() const { return mRefCount.fetch_add(1) + 1; }

int Object::decrementRefCount() const {
    if (ARE_ASSERTIONS_ENABLED) {
        static bool siteIgnored = false;
        bool const alive = (uint32_t(mRefCount.load()) & OBJECT_WAS_DELETED_MASK) == 0;
        assertAt(alive, siteIgnored, "(mRefCount & OBJECT_WAS_DELETED_MASK) == 0",
                 "Trying to call decrementRefCount() on an object which is already deleted (or junk)",
                 "int base::core::Object::decrementRefCount() const", "base-cpp/core/src/main/cpp/Object", 113);
    }
    // fetch_sub returns the value before the decrement, so only the call that sees 1 can delete
    // the object.
    int32_t const before = mRefCount.fetch_sub(1);
    if (before == 1 && const_cast<Object*>(this)->shouldDeleteWhenNoLongerReferenced())
        const_cast<Object*>(this)->doDeleteObject();
    return before - 1;
}

int Object::getRefCount() const { return mRefCount.load(); }

// The extra reference keeps the count from reaching 0, so decrementRefCount never deletes a stack
// object.
void Object::allocatedOnStack() const { mRefCount.fetch_add(1); }

void Object::objectResurrected() {}

char const* Object::getClassName() const {
    char const* name = typeid(*this).name();
    return name[0] == '*' ? name + 1 : name;
}

void* Object::operator new(std::size_t size) {
    ObjectPool** heads = ObjectPool::table();
    int const sizeClass = ObjectPool::sizeClassOf(size);
    if (sizeClass >= 0 && heads[sizeClass]) {
        for (ObjectPool* pool = heads[sizeClass]; pool; pool = pool->next) {
            void* slot;
            if (pool->freeQueue.take(slot))
                return slot;
        }
        // If no pool of the class has a free slot, the block comes from malloc but with the
        // class's full object size, not the requested size.
        size = std::size_t(heads[sizeClass]->objectSize);
    }
    // malloc(0) may return null, so asking for at least one byte keeps null meaning only failure.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void Object::operator delete(void* p, std::size_t size) {
    ObjectPool** heads = ObjectPool::table();
    if (!p)
        return;
    int const sizeClass = ObjectPool::sizeClassOf(size);
    if (sizeClass >= 0) {
        auto* bytes = static_cast<unsigned char*>(p);
        for (ObjectPool* pool = heads[sizeClass]; pool; pool = pool->next) {
            // Memory inside a pool's block goes back to that pool's free queue. Anything else,
            // including sizes beyond every class, is released with free.
            if (pool->blockBegin <= bytes && bytes < pool->blockEnd) {
                pool->freeQueue.put(p);
                return;
            }
        }
    }
    std::free(p);
}

}  // namespace base::core
