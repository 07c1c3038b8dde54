#pragma once

#include <string>

#include "api/ZariRarErrorValue.h"
#include "core/Export.h"

class TiXmlDocument;
class TiXmlElement;

namespace ZariRarPrivate {

// Parses text into document and finds the root element named rootName: the
// document's first element, or that element's first child of that name.
ZariRar::ErrorValue prepareXmlRoot(const std::string& text, TiXmlDocument& document,
                                   TiXmlElement*& root, const char* rootName);

// The fraction output size over input size of a downscale factor; for a
// factor without one the outputs stay as they are and the result holds
// "invalid downsampling factor %f".
ZariRar::ErrorValue checkDownsamplingFactor(double factor, int& numerator, int& denominator);

// The downscale node's sharpness for a crispness of 0 to 300 on the curve of
// parameter s: 0 and 300 stay, s = 100 is the identity, s above 100 raises
// the values between.
int downscaleSharpness(int crispness, int s);

// printf into a text in the C locale, whatever the process locale is.
std::string formatInCLocale(const char* format, ...) KESTRUNE_PRINTF(1, 2);

// An integer environment variable: the decimal number the value starts with
// (0 when it starts with none); -1 when the variable is absent or its number
// lies outside the int range.
int environmentInteger(const char* name);

// The variables the editors read.
extern const char* const kDebayerNearestRelVariable;
extern const char* const kDownscaleFilterSizeVariable;
extern const char* const kDownscaleSharpnessLimitVariable;
extern const char* const kDownscaleSharpnessCameraReferenceVariable;

}  // namespace ZariRarPrivate
