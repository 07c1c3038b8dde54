#pragma once

#include "core/BasicLogger.h"

// Whether lines of the level reach the logger's outputs; the frame road asks
// before it builds the texts of its debug and message lines, so that a frame
// with those levels switched off formats and allocates nothing.
inline bool graphLogLevelOn(int level) {
    BasicLogger* logger = BasicLogger::instance();
    return logger != nullptr && logger->anyOutputTakes(level);
}
