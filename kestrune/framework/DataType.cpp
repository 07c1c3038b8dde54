/*
 * Turns a DataType into the name used in messages.
 */
#include "framework/DataType.h"

std::string DataType::name() const {
    // Indexed by valueKind, so the order must match ValueKind from NoValue to Histogram.
    static const char* const valueNames[] = {
        "Invald type",
        "boolean",
        "double",
        "vector of doubles",
        "vector of pair of doubles",
        "data table",
        "large vector of U8",
        "large vector of U16",
        "histogram",
    };
    switch (category) {
        case Image:
            return "Image";
        case Texture:
            return "Texture";
        case Value:
            // Kinds past the end of the table, such as 9, fall through to "unknown type", as do
            // unknown categories.
            if (valueKind < sizeof valueNames / sizeof valueNames[0]) {
                return valueNames[valueKind];
            }
            break;
        default:
            break;
    }
    return "unknown type";
}
