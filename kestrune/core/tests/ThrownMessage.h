#pragma once

#include <functional>
#include <string>

#include "core/ErrorValue.h"

namespace kestrune_test {

// The message of the ErrorValue the operation throws, or "no exception".
inline std::string thrownMessage(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ErrorValue& failure) {
        return failure.getMsg();
    }
    return "no exception";
}

}  // namespace kestrune_test
