#pragma once

#include <cstddef>

#include "host/NorvoApi.h"

// The host's general heap; mem_realloc answers null when the block cannot grow
// and leaves the old block untouched.
NORVO_API void* mem_realloc(void* block, size_t bytes);
NORVO_API void mem_free(void* block);
