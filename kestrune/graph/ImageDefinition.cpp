/*
 * Fills the fixed-size name fields of a frame request and builds the request used to send
 * parameters outside a frame.
 */
#include "graph/ImageDefinition.h"

#include <cstring>

bool ImageDefinition::setText(char (&field)[kNameSize], const std::string& text) {
    // A text of 1023 characters plus its terminator exactly fills 1024 bytes; a text of 1024
    // characters is refused.
    if (text.size() >= kNameSize) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

ImageDefinition parameterSendingDefinition() {
    ImageDefinition definition;
    definition.sequence = -1;
    definition.frameNumber = -1;
    return definition;
}
