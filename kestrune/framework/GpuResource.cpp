/*
 * Implements the nested binding count shared by every bindable resource, the scoped binding that
 * throws, and the reading of pending OpenGL errors. bindToUnit and unbindFromUnit keep bindCount
 * and boundUnit in the shared storage under its bindMutex. They call the subclass's bind or unbind
 * only at the outermost level. Failures travel as ErrorValue results or, from scoped_bind and
 * checkGlError, as thrown ErrorValues that runSteps turns back into results.
 */
#include "framework/GpuResource.h"

#include <GL/glew.h>

namespace vandor {

ErrorValue BindableProperty::bindToUnit(int32_t unit) {
    BindableStorage& state = *storage;
    std::lock_guard<std::mutex> lock(state.bindMutex);
    ErrorValue result;
    // Valid units are 0 to kTextureUnits - 1, that is 0 to 14; a unit of 15 or -1 is refused
    // without touching the count.
    if (unit < 0 || unit >= kTextureUnits) {
        result = ErrorValue("Texture unit %d is outside 0 to %d.", unit, kTextureUnits - 1);
    } else if (state.bindCount > 0) {
        // Example: bindToUnit(2) twice, then unbindFromUnit twice, gives counts 1, 2, 1, 0; OpenGL
        // sees one bind and one unbind.
        if (state.boundUnit == unit) {
            ++state.bindCount;
        } else {
            result = ErrorValue("Property is already bound on a different unit.");
        }
    } else {
        state.bindCount = 1;
        state.boundUnit = unit;
        result = bind(unit);
        if (result.isError()) {
            // Nothing is bound: a later bind must bind again, on any unit.
            state.bindCount = 0;
            state.boundUnit = 0;
        }
    }
    return result.addMessage("Error binding texture.");
}

ErrorValue BindableProperty::unbindFromUnit() {
    BindableStorage& state = *storage;
    std::lock_guard<std::mutex> lock(state.bindMutex);
    ErrorValue result;
    // A count of 0 or 1 both take this branch, so unbind runs on the stored unit and the count
    // returns to 0.
    if (state.bindCount < 2) {
        result = unbind(state.boundUnit);
        state.bindCount = 0;
        state.boundUnit = 0;
    } else {
        --state.bindCount;
    }
    return result.addMessage("Error unbinding texture.");
}

int32_t BindableProperty::bindCount() const {
    std::lock_guard<std::mutex> lock(storage->bindMutex);
    return storage->bindCount;
}

scoped_bind::scoped_bind(BindableProperty& property, int32_t unit) : property_(property) {
    const ErrorValue bound = property_.bindToUnit(unit);
    if (bound.isError()) {
        // When the binding happens inside a runSteps step, this throw becomes that step's result.
        throw bound;
    }
}

scoped_bind::~scoped_bind() {
    // A destructor cannot report; the next GL check sees what went wrong.
    (void)property_.unbindFromUnit();
}

std::string glErrorText(uint32_t code) {
    switch (code) {
        case GL_INVALID_ENUM:
            return "GL_ERROR: Invalid enum";
        case GL_INVALID_VALUE:
            return "GL_ERROR: Invalid value";
        case GL_INVALID_OPERATION:
            return "GL_ERROR: Invalid operation";
        case GL_STACK_OVERFLOW:
            return "GL_ERROR: Stack overflow";
        case GL_STACK_UNDERFLOW:
            return "GL_ERROR: Stack underflow";
        case GL_OUT_OF_MEMORY:
            return "GL_ERROR: Out of memory";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_ERROR: Invalid framebuffer operation";
        case GL_TABLE_TOO_LARGE:
            return "GL_ERROR: Table too large";
        default:
            return formatString("GL_ERROR: Unknown error %d", static_cast<int>(code));
    }
}

ErrorValue getGlError() {
    GLenum last = GL_NO_ERROR;
    // Bounded: without a current context some drivers keep answering an error.
    for (int i = 0; i < 64; ++i) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR) {
            break;
        }
        // Each glGetError call clears one flag; only the last code read is kept for the message.
        last = code;
    }
    if (last == GL_NO_ERROR) {
        return ErrorValue();
    }
    return ErrorValue("%s", glErrorText(last).c_str());
}

void checkGlError() {
    const ErrorValue pending = getGlError();
    if (pending.isError()) {
        throw pending;
    }
}

}  // namespace vandor
