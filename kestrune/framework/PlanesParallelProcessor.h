#pragma once

#include <cstdint>

#include "framework/ParallelProcessor.h"

// Gives each thread index one independent work item, typically a colour
// plane; the thread count is the number of items.
class PlanesParallelProcessor : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t threadIndex) override { return processPlane(threadIndex); }
    virtual ErrorValue processPlane(int32_t plane) = 0;
};
