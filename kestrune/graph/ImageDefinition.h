#pragma once

#include <cstdint>
#include <string>

// The request for one frame. The name fields hold at most 1023 characters;
// setText refuses longer texts instead of cutting them.
struct ImageDefinition {
    static constexpr size_t kNameSize = 1024;

    ImageDefinition() = default;
    ImageDefinition(const ImageDefinition&) = default;
    ImageDefinition& operator=(const ImageDefinition&) = default;
    virtual ~ImageDefinition() = default;

    // Copies text with its terminator into field; false, and the field left
    // empty, when it does not fit.
    static bool setText(char (&field)[kNameSize], const std::string& text);

    // 0 from a single run, -1 when parameters are sent outside a frame.
    int32_t sequence = 0;
    int32_t frameNumber = 0;
    int32_t reserved = 0;
    char inputName[kNameSize] = {};
    // The folder for thumbnails.
    char outputPath[kNameSize] = {};
    // Edge length of thumbnails; 0 for none.
    int32_t thumbnailSize = 0;
    // Asks for the output sizes only.
    bool preflight = false;
};

// The request with which stored parameters are sent outside a frame.
ImageDefinition parameterSendingDefinition();
