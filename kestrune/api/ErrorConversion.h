#pragma once

#include <exception>
#include <new>

#include "api/ZariRarErrorValue.h"
#include "core/ErrorValue.h"

namespace ZariRarPrivate {

// An internal result as the exported one: code, flag and text (as data).
inline ZariRar::ErrorValue toExported(const ::ErrorValue& internal) {
    if (!internal.isError()) {
        return ZariRar::ErrorValue();
    }
    return ZariRar::ErrorValue(internal.getErrorCode(), "%s", internal.getMsg().c_str());
}

// An exported result as an internal one: code, flag and text (as data).
inline ::ErrorValue toInternal(const ZariRar::ErrorValue& exported) {
    if (!exported.isError()) {
        return ::ErrorValue();
    }
    return ::ErrorValue(exported.getErrorCode(), "%s", exported.getMsg());
}

// An error value with `context` put in front of its text; the code stays.
inline ZariRar::ErrorValue inContext(const char* context, const ZariRar::ErrorValue& failure) {
    return ZariRar::ErrorValue(failure.getErrorCode(), "%s: %s", context, failure.getMsg());
}

// The boundary of every exported call: whatever `operation` throws comes back
// as its result, so nothing is thrown across to the host. Error values keep
// their text and code (after `context`, when one is given); with a context,
// anything else is reported as "<context>." alone.
template <typename Operation>
ZariRar::ErrorValue guarded(Operation&& operation, const char* context = nullptr) noexcept {
    try {
        return operation();
    } catch (const ZariRar::ErrorValue& failure) {
        return context != nullptr ? inContext(context, failure) : failure;
    } catch (const ::ErrorValue& failure) {
        return context != nullptr ? inContext(context, toExported(failure)) : toExported(failure);
    } catch (const std::bad_alloc&) {
        return context != nullptr ? ZariRar::ErrorValue("%s.", context)
                                  : ZariRar::ErrorValue("out of memory");
    } catch (const std::exception& failure) {
        return context != nullptr ? ZariRar::ErrorValue("%s.", context)
                                  : ZariRar::ErrorValue("internal error: %s", failure.what());
    } catch (...) {
        return context != nullptr ? ZariRar::ErrorValue("%s.", context)
                                  : ZariRar::ErrorValue("internal error: unknown exception");
    }
}

}  // namespace ZariRarPrivate
