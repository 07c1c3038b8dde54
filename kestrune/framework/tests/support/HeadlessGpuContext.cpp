/*
 * Turns the headless GL context's make-current and release calls into ErrorValue results: empty on
 * success, with a message on failure.
 */
#include "framework/tests/support/HeadlessGpuContext.h"

namespace kestrune_test {

ErrorValue HeadlessGpuContext::makeContextCurrent() {
    if (!gl.make_current()) {
        return ErrorValue("Cannot make the headless GL context current.");
    }
    return ErrorValue();
}

ErrorValue HeadlessGpuContext::releaseContext() {
    if (!gl.release_current()) {
        return ErrorValue("Cannot release the headless GL context.");
    }
    return ErrorValue();
}

}  // namespace kestrune_test
