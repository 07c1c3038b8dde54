#pragma once

#include <cstdarg>

#include "core/ErrorValue.h"

// An ErrorValue that also carries a result kind and the requests a node makes
// to the port graph. Readers judge it by returnType and the flags only.
template <class ReturnType>
class ErrorValueTyped : public ErrorValue {
public:
    ErrorValueTyped() = default;

    ErrorValueTyped(ReturnType type, const char* format, ...) KESTRUNE_PRINTF(3, 4) {
        va_list arguments;
        va_start(arguments, format);
        static_cast<void>(setErrorV(0, format, arguments));
        va_end(arguments);
        returnType = type;
    }

    // Sets the kind and replaces the text; answers a copy of the result.
    ErrorValueTyped setError(ReturnType type, const char* format, ...) KESTRUNE_PRINTF(3, 4) {
        va_list arguments;
        va_start(arguments, format);
        static_cast<void>(setErrorV(0, format, arguments));
        va_end(arguments);
        returnType = type;
        return *this;
    }

    ReturnType returnType = ReturnType();
    // The node's dirty out ports must pass their dirtiness on.
    bool outputsDirty = false;
    // The node's paths from in ports to out ports have changed.
    bool edgesChanged = false;
    // A data-access policy of the node's in ports has changed.
    bool policyChanged = false;
};
