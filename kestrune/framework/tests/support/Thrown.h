#pragma once

#include <string>

#include "core/ErrorValue.h"

namespace kestrune_test {

// The text of the ErrorValue that action throws; "<nothing thrown>" when it returns.
template <class Action>
std::string thrownMessage(Action&& action) {
    try {
        action();
    } catch (const ErrorValue& failure) {
        return failure.getMsg();
    }
    return "<nothing thrown>";
}

}  // namespace kestrune_test
