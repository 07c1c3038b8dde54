#pragma once

#include <cstdint>
#include <string>

#include "core/ErrorValue.h"

// Where the save coordinator reports messages, progress and preview images.
// The default logs the texts and ignores progress and previews.
class ImageHandlingStatusUpdater {
public:
    virtual ~ImageHandlingStatusUpdater() = default;

    virtual ErrorValue showMessage(const std::string& text);
    virtual ErrorValue showWarning(const std::string& text);
    virtual ErrorValue showError(const std::string& text);
    // frame counts from 1; the loads are percentages.
    virtual ErrorValue updateProgress(int32_t frame, int32_t frameCount, int32_t scriptLoad,
                                      int32_t queueFill);
    // pixels: the first pixel of a 32-bit-per-pixel image of `bytes` bytes.
    virtual ErrorValue sendPreview(const uint32_t* pixels, int32_t format, int32_t width,
                                   int32_t height, int64_t bytes, const std::string& descriptor);

    // Frames per second; 0 makes the save coordinator skip its script-load figures.
    double frameRate = 0.0;
};
