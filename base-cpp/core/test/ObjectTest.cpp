/*
 * Tests the reference counting of Object through SmartPtr, the deleted-object check in
 * decrementRefCount, the debug text of an object and the size classes of ObjectPool. Tracked
 * records deletions by hooking doDeleteObject. NeverDeleted lets an object sit at count zero, so
 * stack instances can be used directly. One test installs recordAssertion on the assertion handler
 * stack to read back the report texts, and pops it right after the call under test.
 */
#include "base/core/Object.h"

#include "base/core/Assertions.h"
#include "base/core/ObjectPool.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <string>

namespace base::core {
namespace {

// Records deletions through doDeleteObject so that tests can see them.
struct Tracked : Object {
    explicit Tracked(int* deletions) : mDeletions(deletions) {}
    void doDeleteObject() override {
        ++*mDeletions;
        Object::doDeleteObject();
    }
    int* mDeletions;
};

struct NeverDeleted : Object {
    // Returning false lets the count drop to zero without a deletion, so instances can live on the
    // stack.
    bool shouldDeleteWhenNoLongerReferenced() override { return false; }
};

TEST(Object, LastSmartPtrDeletesThroughDoDeleteObject) {
    int deletions = 0;
    auto* object = new Tracked(&deletions);
    // A fresh object starts at count zero; only holders raise it.
    EXPECT_EQ(object->getRefCount(), 0);
    {
        SmartPtr<Tracked> holder(object);
        EXPECT_EQ(object->getRefCount(), 1);
        SmartPtr<Tracked> second = holder;
        EXPECT_EQ(object->getRefCount(), 2);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(Object, StackObjectSurvivesItsLastHolder) {
    int deletions = 0;
    Tracked object(&deletions);
    object.allocatedOnStack();
    { SmartPtr<Tracked> holder(&object); }
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(object.getRefCount(), 1);
}

TEST(Object, ObjectThatRefusesDeletionReachesZero) {
    NeverDeleted object;
    EXPECT_EQ(object.incrementRefCount(), 1);
    EXPECT_EQ(object.decrementRefCount(), 0);
    EXPECT_EQ(object.getRefCount(), 0);
}

TEST(Object, SmartPtrAssignmentTakesTheNewTargetBeforeReleasingTheOld) {
    int deletions = 0;
    SmartPtr<Tracked> holder(new Tracked(&deletions));
    Tracked* const first = holder.get();
    // Assigning the pointer already held must leave the count at 1; releasing first would delete
    // the object before taking it again.
    holder = first;  // the held pointer again changes nothing
    EXPECT_EQ(first->getRefCount(), 1);
    holder = new Tracked(&deletions);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(holder->getRefCount(), 1);
    holder.reset();
    EXPECT_EQ(deletions, 2);
    EXPECT_FALSE(holder);
}

// The last report seen by the handler below, so that tests can check the texts.
struct SeenAssertion {
    std::string condition, message, function, file;
    int line = 0;
    int calls = 0;
} gSeen;

bool recordAssertion(String const& condition, String const& message, char const* function, char const* file, int line,
                     bool*) {
    gSeen = {condition.getStdString(), message.getStdString(), function, file, line, gSeen.calls + 1};
    return false;
}

TEST(Object, DecrementOfADeletedObjectRaisesTheAssertionAndStillSubtracts) {
    // The count of a deleted object: the mark its destructor leaves (see the layout test).
    NeverDeleted object;
    int32_t const deletedMark = int32_t(Object::OBJECT_WAS_DELETED_MASK);
    // The test relies on the count being the four bytes at offset 8 of the object; putting the
    // mark there makes the object look deleted without running a destructor.
    std::memcpy(reinterpret_cast<unsigned char*>(&object) + 8, &deletedMark, sizeof(deletedMark));
    Object* const junk = &object;
    gSeen = {};
    pushAssertionFailedHandler(recordAssertion);
    int const result = junk->decrementRefCount();
    popAssertionFailedHandler();
    // Even after the report, the call still subtracts one from the marked count.
    EXPECT_EQ(result, int32_t(0xFF000000u) - 1);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.condition, "(mRefCount & OBJECT_WAS_DELETED_MASK) == 0");
    EXPECT_EQ(gSeen.message, "Trying to call decrementRefCount() on an object which is already deleted (or junk)");
    EXPECT_EQ(gSeen.function, "int base::core::Object::decrementRefCount() const");
    EXPECT_EQ(gSeen.file, "base-cpp/core/src/main/cpp/Object");
    EXPECT_EQ(gSeen.line, 113);
}

TEST(Object, DebugTextIsClassNameAtHexAddress) {
    NeverDeleted object;
    char expected[128];
    // Expected form: the typeid name, an at sign and the address in uppercase hex.
    std::snprintf(expected, sizeof(expected), "%s@%lX", typeid(object).name(), reinterpret_cast<unsigned long>(&object));
    EXPECT_EQ(object.asString().getStdString(), expected);
    EXPECT_STREQ(object.getClassName(), typeid(object).name());
    EXPECT_EQ(object.getObject(), &object);
    EXPECT_EQ(static_cast<Object const&>(object).getObject(), &object);
}

TEST(ObjectPool, SizeClassesDoubleFromEightBytes) {
    struct Case { std::size_t size; int sizeClass; };
    // Class n holds sizes up to 8·2^n, with 0 in class 0. So 100 falls in 65..128, class 4, and
    // 8193 falls in 8193..16384, class 11. Anything above 16384 gives -1.
    Case const cases[] = {{0, 0}, {1, 0}, {8, 0}, {9, 1}, {16, 1}, {17, 2}, {100, 4}, {4096, 9}, {8193, 11},
                          {16384, 11}, {16385, -1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(ObjectPool::sizeClassOf(c.size), c.sizeClass);
    }
}

TEST(ObjectPool, AllocationIsServedByTheHeapWhenNoPoolExists) {
    for (std::size_t size : {1u, 8u, 9u, 16384u, 16385u}) {
        void* p = Object::operator new(size);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, size);
        Object::operator delete(p, size);
    }
    Object::operator delete(nullptr, 8);
    // None of the allocations above may have created a pool for any size class.
    for (int i = 0; i < ObjectPool::SIZE_CLASS_COUNT; ++i)
        EXPECT_EQ(ObjectPool::table()[i], nullptr);
}

}  // namespace
}  // namespace base::core
