#pragma once

#include "base/core/Exception.h"

#include <string>
#include <typeinfo>

namespace dsp::test {

// The message of the core exception that `action` throws, or "(nothing thrown)"; `type`
// receives the exception's dynamic type name when given.
template <typename Action>
std::string thrownMessage(Action&& action, std::string* type = nullptr) {
    try {
        action();
    } catch (base::core::Exception const& e) {
        if (type)
            *type = typeid(e).name();
        return e.getMessage().getStdString();
    }
    return "(nothing thrown)";
}

}  // namespace dsp::test
