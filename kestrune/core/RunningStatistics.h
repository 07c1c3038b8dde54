#pragma once

#include <cstdint>

// Running statistic with an exponential moving average.
class RunningStatistics {
public:
    explicit RunningStatistics(double smoothingFactor);
    void add(double value);
    // Average, last value, sum and count return to 0; minimum, maximum and the factor stay.
    void reset();

    double average() const { return average_; }
    double last() const { return last_; }
    double maximum() const { return maximum_; }
    double minimum() const { return minimum_; }
    double sum() const { return sum_; }
    int32_t count() const { return count_; }

private:
    double average_ = 0;
    double last_ = 0;
    double maximum_ = 0;
    double minimum_ = 0;
    double factor_;
    double sum_ = 0;
    int32_t count_ = 0;
};
