/*
 * Publishes each double that a ValueViewer hands on to a performance sensor made at init.
 */
#include "nodes/viewer/ValueViewerCpuNodes.h"

ValueViewerCpuNode::~ValueViewerCpuNode() = default;

void ValueViewerCpuNode::init() {
    sensor_ =
        std::make_unique<PerformanceSensor>(id.getInstanceName().c_str(), performanceMonitor, true);
}

void ValueViewerCpuNode::passedOn(const double& value) {
    // Values passed before init are dropped.
    if (sensor_) {
        sensor_->setValue(value);
    }
}
