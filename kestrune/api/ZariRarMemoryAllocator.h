#pragma once

#include <cstddef>

#include "api/ZariRarErrorValue.h"

namespace ZariRar {

// Functions of the host that provide and take back image memory. Both are
// called with the same `userData`; they may be called from several threads at
// once. A failure of `allocate`, returned or thrown, ends the frame: read
// returns its code (0 for a std::exception) and its text, with the library's
// context in front.
struct ZariRarMemoryAllocator {
    // Stores a block of at least `bytes` bytes in `*block`.
    ErrorValue (*allocate)(void** block, size_t bytes, void* userData);
    // Releases `*block`; `bytes` is the size it was allocated with.
    ErrorValue (*deallocate)(void** block, size_t bytes, void* userData);
    void* userData;
};

}  // namespace ZariRar
