#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ErrorValue.h"

// How a parallel processor runs the work of its thread indices.
enum ThreadingMode : int32_t {
    THREADING_DEFAULT = 0,              // as THREADING_NATIVE
    THREADING_NATIVE = 1,               // one new thread per index
    THREADING_PTHREAD_POOL = 2,         // the processor's private worker pool
    THREADING_SHARED_PTHREAD_POOL = 3,  // the worker pool of the processor's thread group
    THREADING_BOOST = 4,                // one new boost thread per index
    THREADING_OPENMP = 5,               // every index in the calling thread, in order
    THREADING_NONE = 7,                 // every index in the calling thread, in order
};

// The model names in the order nodes offer them as allowed values.
const std::vector<std::string>& getThreadingModelNames();

// Compares the name exactly with the listed names and with "Boost", the other
// spelling of "boost", so that a listed name is always accepted. Stores the
// mode when `mode` is given; any other name fails with
// "invalid threading model '%s'" and stores nothing.
ErrorValue parseThreadingModel(const std::string& name, ThreadingMode* mode = nullptr);
ErrorValue checkThreadingModel(const std::string& name);
