/*
 * Sensors add themselves to their monitor when built and remove themselves when destroyed, and the
 * monitor fires its change signal after each add or remove. A sensor keeps the last value and the
 * running extremes under its mutex, and records only while enabled.
 */
#include "framework/PerformanceSensor.h"

#include <algorithm>

PerformanceSensor::PerformanceSensor(const char* name, PerformanceMonitor* monitor, bool notify)
    : name_(name != nullptr ? name : ""), monitor_(monitor), notify_(notify) {
    if (monitor_ != nullptr) {
        monitor_->add(this);
    }
}

PerformanceSensor::~PerformanceSensor() {
    if (monitor_ != nullptr) {
        monitor_->remove(this);
    }
}

void PerformanceSensor::setValue(double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sensors start disabled, so values are dropped until setEnabled(true) is called.
    if (enabled_ == 0) {
        return;
    }
    // Without this flag a first value of -3 would leave the maximum at its initial 0.0, since -3 >
    // 0.0 is false.
    const bool first = minimum_ > maximum_;
    value_ = value;
    // The first value is both extremes, also when it is negative.
    if (first || value < minimum_) {
        minimum_ = value;
    }
    if (first || value > maximum_) {
        maximum_ = value;
    }
    if (notify_) {
        changed_();
    }
}

void PerformanceSensor::setEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enabled ? 1 : 0;
}

double PerformanceSensor::getValue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

double PerformanceSensor::getMinimum() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return minimum_;
}

double PerformanceSensor::getMaximum() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maximum_;
}

void PerformanceMonitor::add(PerformanceSensor* sensor) {
    sensors_.push_back(sensor);
    announce();
}

void PerformanceMonitor::remove(PerformanceSensor* sensor) {
    sensors_.erase(std::remove(sensors_.begin(), sensors_.end(), sensor), sensors_.end());
    announce();
}

// Skipped when nobody has subscribed.
void PerformanceMonitor::announce() {
    if (!changed_.empty()) {
        changed_();
    }
}
