#pragma once

#include <cstdarg>
#include <cstddef>
#include <new>

#include "core/Export.h"

namespace ZariRar {

// Thrown by ErrorValue::operator new when the C heap has no block; callers that
// catch std::bad_alloc see it too.
class KESTRUNE_API ErrorValueAllocationError : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// The result of every exported operation that can fail. A plain value with a
// fixed text field, so that it crosses the library boundary without sharing a
// heap with the host.
class KESTRUNE_API ErrorValue {
public:
    static constexpr size_t kMessageSize = 2048;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    ErrorValue();
    ErrorValue(const ErrorValue& other);
    explicit ErrorValue(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    ErrorValue(int code, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    virtual ~ErrorValue();

    ErrorValue& operator=(const ErrorValue& other);

    bool isError() const { return errorFlag; }
    int getErrorCode() const { return code; }
    const char* getMsg() const { return message; }

    ErrorValue setError(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    ErrorValue setError(int code, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    void clearError();

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

protected:
    // printf-style into `out` (kMessageSize characters), cut at 2047; a null
    // format gives the empty text.
    void fmtString(char* out, const char* format, va_list arguments) KESTRUNE_PRINTF(3, 0);

private:
    KESTRUNE_HIDDEN void setFormatted(int newCode, const char* format, va_list arguments)
        KESTRUNE_PRINTF(3, 0);

    int code;
    char message[kMessageSize];
    bool errorFlag;
};

// Kept for hosts that name it; it has no state.
class KESTRUNE_API ErrorCodes {
public:
    ErrorCodes& operator=(const ErrorCodes& other);
};

}  // namespace ZariRar
