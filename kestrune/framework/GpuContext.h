#pragma once

#include <string>

#include "core/ErrorValue.h"

namespace vandor {

// The GPU context that GPU nodes and their resources are created for: where
// the GL context comes from and which driver serves it. The owner of the GL
// context derives from it to hand the context to the thread that renders.
class GpuContext {
public:
    GpuContext() = default;
    // A fixed vendor string instead of the driver's (the driver's is read at
    // the first question otherwise).
    explicit GpuContext(std::string vendor) : vendor_(std::move(vendor)), vendorKnown_(true) {}
    virtual ~GpuContext() = default;
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    // The OpenGL vendor string of the context ("" without a current context).
    const std::string& vendor() const;

    // Gets a GL context for the calling thread, makes it current, gives it up
    // again. This base has none to give: the GL context is the caller's.
    virtual ErrorValue requestContext() { return ErrorValue(); }
    virtual ErrorValue makeContextCurrent() { return ErrorValue(); }
    virtual ErrorValue releaseContext() { return ErrorValue(); }

private:
    mutable std::string vendor_;
    mutable bool vendorKnown_ = false;
};

}  // namespace vandor
