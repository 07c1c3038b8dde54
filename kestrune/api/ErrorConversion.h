#pragma once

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

}  // namespace ZariRarPrivate
