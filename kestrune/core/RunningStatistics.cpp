/*
 * Tracks count, sum, last, minimum, maximum and an exponential moving average. The first value
 * after construction or reset seeds all of them.
 */
#include "core/RunningStatistics.h"

RunningStatistics::RunningStatistics(double smoothingFactor) : factor_(smoothingFactor) {}

void RunningStatistics::add(double value) {
    if (count_ == 0) {
        average_ = last_ = maximum_ = minimum_ = sum_ = value;
        count_ = 1;
        return;
    }
    // With factor 0.25, average 8 and value 4, the average becomes 0.75*8 + 0.25*4 = 7.
    average_ = (1.0 - factor_) * average_ + factor_ * value;
    sum_ += value;
    if (value < minimum_) {
        minimum_ = value;
    }
    if (value > maximum_) {
        maximum_ = value;
    }
    last_ = value;
    ++count_;
}

void RunningStatistics::reset() {
    average_ = 0;
    last_ = 0;
    sum_ = 0;
    count_ = 0;
}
