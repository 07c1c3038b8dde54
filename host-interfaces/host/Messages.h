#pragma once

#include "host/NorvoApi.h"

// The host's message window. msgcont continues the message before it;
// msgdebug answers non-zero when debug output is on.
NORVO_API void msgerror(const char* format, ...) NORVO_PRINTF(1, 2);
NORVO_API void msgwarn(const char* format, ...) NORVO_PRINTF(1, 2);
NORVO_API void msgcont(const char* format, ...) NORVO_PRINTF(1, 2);
NORVO_API int msgdebug(const char* format, ...) NORVO_PRINTF(1, 2);
