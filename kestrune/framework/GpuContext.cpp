/*
 * Reads the GL vendor string on first use and caches it; a null answer is not cached, so the next
 * call tries again.
 */
#include "framework/GpuContext.h"

#include <GL/glew.h>

namespace vandor {

const std::string& GpuContext::vendor() const {
    if (!vendorKnown_) {
        const GLubyte* text = glGetString(GL_VENDOR);
        if (text != nullptr) {
            vendor_ = reinterpret_cast<const char*>(text);
            vendorKnown_ = true;
        }
    }
    return vendor_;
}

}  // namespace vandor
