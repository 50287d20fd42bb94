#pragma once

// The virtual-table slot of a virtual member function, for tests that pin table orders shared
// between a host and its plug-ins.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base::core::testing {

// Index of a virtual function's slot, from its Itanium member-pointer form (1 + byte offset).
template <class MemberFunction>
long slotOf(MemberFunction function) {
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(function) == sizeof(representation));
    std::memcpy(&representation, &function, sizeof(representation));
    EXPECT_EQ(representation.pointer % sizeof(void*), 1u) << "not a virtual function";
    return long((representation.pointer - 1) / sizeof(void*));
}

}  // namespace base::core::testing
