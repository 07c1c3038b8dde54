#pragma once

#include <cstddef>

#include "host/NorvoApi.h"

// Size of the buffer qvrv_get_key fills, terminator included.
constexpr size_t QVRV_VALUE_MAX = 1024;

// A configuration string of the host; null when it is not set.
NORVO_API const char* srv_get_configstr(const char* key, const char* description, bool flag);
// A stored key; with a buffer the value is copied into it (QVRV_VALUE_MAX bytes),
// without one the text stays valid until the key store changes. Null when absent.
NORVO_API const char* qvrv_get_key(const char* key, char* buffer);
NORVO_API bool qvrv_set_key(const char* key, const char* value);
// One of the host's state words (7: the low byte is the proxy level).
NORVO_API int qvrv_state(int which);
