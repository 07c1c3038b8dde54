#pragma once

#include <cstdint>
#include <vector>

#include "graph/Graph.h"

// The timings of one frame that a graph processor hands to its output dispatch.
struct FrameTimingRecord {
    int32_t counts[3] = {0, 0, 0};
    double seconds[3] = {0.0, 0.0, 0.0};
    // The node times of every render target of the frame, in target order.
    std::vector<Graph::NodeTime> nodeTimes;
};
