#pragma once

#include <string>

#include "driver/HeadlessGl.h"
#include "framework/GpuContext.h"

namespace kestrune_test {

// A GPU context over the tests' headless GL context; the vendor string can be
// fixed to stand for another driver.
class HeadlessGpuContext : public vandor::GpuContext {
public:
    HeadlessGpuContext() = default;
    explicit HeadlessGpuContext(std::string vendor) : vandor::GpuContext(std::move(vendor)) {}

    bool open(int width = 64, int height = 64) { return gl.open(width, height); }
    ErrorValue makeContextCurrent() override;
    ErrorValue releaseContext() override;

    HeadlessGl gl;
};

}  // namespace kestrune_test
