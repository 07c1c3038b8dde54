#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PerformanceMonitor;

// A measured value with its minimum and maximum; records only while enabled.
class PerformanceSensor {
public:
    using ChangeSignal = boost::signals2::signal<void()>;

    // Registers itself with the monitor when one is given.
    PerformanceSensor(const char* name, PerformanceMonitor* monitor, bool notify);
    virtual ~PerformanceSensor();

    PerformanceSensor(const PerformanceSensor&) = delete;
    PerformanceSensor& operator=(const PerformanceSensor&) = delete;

    // Subscribers of the change signal run with the sensor locked.
    void setValue(double value);
    void setEnabled(bool enabled);

    const std::string& getName() const { return name_; }
    double getValue() const;
    double getMinimum() const;
    double getMaximum() const;
    ChangeSignal& changeSignal() { return changed_; }

private:
    mutable std::mutex mutex_;
    std::string name_;
    PerformanceMonitor* monitor_;
    double value_ = 0.0;
    // Minimum above maximum: nothing recorded yet.
    double minimum_ = 1.0;
    double maximum_ = 0.0;
    int32_t enabled_ = 0;
    bool notify_;
    ChangeSignal changed_;
};

// The list of sensors of a render runtime. Not locked: sensors register from
// the threads that build and destroy their owners.
class PerformanceMonitor {
public:
    using ChangeSignal = boost::signals2::signal<void()>;

    PerformanceMonitor() = default;
    virtual ~PerformanceMonitor() = default;

    PerformanceMonitor(const PerformanceMonitor&) = delete;
    PerformanceMonitor& operator=(const PerformanceMonitor&) = delete;

    void add(PerformanceSensor* sensor);
    // Removes every occurrence.
    void remove(PerformanceSensor* sensor);

    const std::vector<PerformanceSensor*>& sensors() const { return sensors_; }
    ChangeSignal& changeSignal() { return changed_; }

private:
    void announce();

    std::vector<PerformanceSensor*> sensors_;
    ChangeSignal changed_;
};
