/*
 * Default status sink: texts are logged at their own level under the name
 * ImageHandlingStatusUpdater, while progress and previews are accepted and dropped. Every method
 * returns an empty ErrorValue.
 */
#include "graph/ImageHandlingStatusUpdater.h"

#include "core/ErrorObject.h"

namespace {
// Each call gets a fresh log object, so nothing is kept between calls.
ErrorObject statusLog() {
    return ErrorObject(ErrorObject::PLAIN, "ImageHandlingStatusUpdater");
}
}  // namespace

ErrorValue ImageHandlingStatusUpdater::showMessage(const std::string& text) {
    statusLog().message(text);
    return ErrorValue();
}

ErrorValue ImageHandlingStatusUpdater::showWarning(const std::string& text) {
    statusLog().warning(text);
    return ErrorValue();
}

ErrorValue ImageHandlingStatusUpdater::showError(const std::string& text) {
    statusLog().error(text);
    return ErrorValue();
}

ErrorValue ImageHandlingStatusUpdater::updateProgress(int32_t, int32_t, int32_t, int32_t) {
    return ErrorValue();
}

ErrorValue ImageHandlingStatusUpdater::sendPreview(const uint32_t*, int32_t, int32_t, int32_t,
                                                   int64_t, const std::string&) {
    return ErrorValue();
}
