// The layouts and virtual-table orders below are shared with plug-ins that bind the core from
// their host process: a change here breaks every plug-in built against the old headers.

#include "base/core/Exception.h"
#include "base/core/IOException.h"
#include "base/core/Object.h"
#include "base/core/RefCountable.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "base/core/StringBuffer.h"
#include "base/core/StringBuilder.h"
#include "base/core/UUID.h"
#include "VirtualSlot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace base::core {

// Pins the binary layout of the core types with compile-time size and offset checks, then checks
// at run time the order of virtual-table entries and where the reference count is stored. The
// static_asserts in LayoutProbe fail the build as soon as a field moves or a type grows. The tests
// use slotOf to read the table index of a virtual member, and virtualSlot to call a table entry
// directly. Probe counts its destructions in gDestroyed, so a test can tell which entry ran the
// destructor.
struct LayoutProbe {
    static_assert(sizeof(ObjectBase) == 1 && std::is_empty_v<ObjectBase>);
    static_assert(sizeof(Object) == 16, "virtual-table pointer, then the 32-bit count");
    static_assert(offsetof(Object, mRefCount) == 8);
    static_assert(sizeof(Object::mRefCount) == 4);

    static_assert(sizeof(RefCountable) == 16);
    static_assert(offsetof(RefCountable, mCount) == 8);
    static_assert(sizeof(SmartPtr<Object>) == sizeof(void*));

    static_assert(sizeof(StringBuffer) == 32);
    static_assert(offsetof(StringBuffer, data) == 16);
    static_assert(offsetof(StringBuffer, lengthPlusOne) == 24);

    static_assert(sizeof(String) == 8, "exactly one pointer to the buffer");
    static_assert(offsetof(String, mBuffer) == 0);

    static_assert(sizeof(StringBuilder) == 528);
    static_assert(offsetof(StringBuilder, inlineData) == 0);
    // With mHeapData at 512, the 128 inline characters must fit in the first 512 bytes, so Char
    // can be at most 4 bytes.
    static_assert(sizeof(StringBuilder::inlineData) == 128 * sizeof(Char));
    static_assert(offsetof(StringBuilder, mHeapData) == 512);
    static_assert(offsetof(StringBuilder, count) == 520);
    static_assert(offsetof(StringBuilder, capacity) == 524);

    static_assert(sizeof(Exception) == 32);
    static_assert(offsetof(Exception, message) == 16);
    static_assert(offsetof(Exception, cause) == 24);

    static_assert(sizeof(UUID) == 16);
};

namespace {

using testing::slotOf;

using Destructor = void (*)(void*);
// Reads the first pointer-sized word of the object as the address of its virtual table and returns
// entry slot as a one-argument function. This only works because the table pointer sits at offset
// 0, as the size check on Object implies.
Destructor virtualSlot(void const* object, int slot) {
    void* const* table = *static_cast<void* const* const*>(object);
    return reinterpret_cast<Destructor>(table[slot]);
}

// Incremented by each Probe destructor, so a test can tell whether calling a table entry destroyed
// the object.
int gDestroyed = 0;
struct Probe : Object {
    ~Probe() override { ++gDestroyed; }
};

TEST(Layout, ObjectVirtualTableSlotOrder) {
    EXPECT_EQ(slotOf(&Object::asString), 2);
    EXPECT_EQ(slotOf(static_cast<Object const* (Object::*)() const>(&Object::getObject)), 3);
    EXPECT_EQ(slotOf(static_cast<Object* (Object::*)()>(&Object::getObject)), 4);
    EXPECT_EQ(slotOf(&Object::shouldDeleteWhenNoLongerReferenced), 5);
    EXPECT_EQ(slotOf(&Object::doDeleteObject), 6);

    // Slot 0 destroys without freeing (the object lives in our storage); slot 1 also frees.
    alignas(Probe) unsigned char storage[sizeof(Probe)];
    // Placement new into stack storage lets entry 0 be called without freeing memory that operator
    // new never handed out.
    auto* local = ::new (storage) Probe();
    // Reset after construction so that only the destruction by entry 0 is counted.
    gDestroyed = 0;
    virtualSlot(local, 0)(local);
    EXPECT_EQ(gDestroyed, 1);
    uint32_t mark;
    // After destruction the count word at offset 8 is expected to hold the deleted mark instead of
    // a count.
    std::memcpy(&mark, storage + 8, sizeof(mark));
    EXPECT_EQ(mark, Object::OBJECT_WAS_DELETED_MASK);

    auto* heap = new Probe();
    // Entry 1 destroys and frees the heap object; deleting it again afterwards would free it
    // twice.
    virtualSlot(heap, 1)(heap);
    EXPECT_EQ(gDestroyed, 2);
}

TEST(Layout, ExceptionVirtualTableSlotOrder) {
    EXPECT_EQ(slotOf(&Exception::clone), 2);
    EXPECT_EQ(slotOf(&Exception::getMessage), 3);
}

TEST(Layout, CountsSitWhereTheLayoutSaysAndStartAtZero) {
    Probe object;
    object.incrementRefCount();
    object.incrementRefCount();
    int32_t count;
    // Reads the 32-bit word at offset 8 directly: two increments from a fresh Probe must give 2,
    // which shows both where the count is stored and that it starts at 0.
    std::memcpy(&count, reinterpret_cast<unsigned char const*>(&object) + 8, sizeof(count));
    EXPECT_EQ(count, 2);
    IOException const exception("x");
    std::memcpy(&count, reinterpret_cast<unsigned char const*>(&exception) + 8, sizeof(count));
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace base::core
