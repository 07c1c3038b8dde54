#pragma once

#include <cstdint>

// What a node's process learns about the frame being rendered.
struct NodeProcessInfo {
    int32_t frameNumber = 0;
    // Set to 0 by the graph processor.
    int32_t reserved = 0;
};
