/*
 * Helpers the graph editors share: finding the root element of an XML description, the fraction of
 * each downscale factor, the sharpness curve of the downscale node, formatting independent of the
 * process locale, and reading integers from the environment.
 */
#include "api/GraphEditing.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "xml-text/XmlText.h"

namespace ZariRarPrivate {

const char* const kDebayerNearestRelVariable = "ZARIRAR_DEBAYER_NEAREST_REL";
const char* const kDownscaleFilterSizeVariable = "ZARIRAR_DOWNSCALE_FILTERSIZE";
const char* const kDownscaleSharpnessLimitVariable = "ZARIRAR_DOWNSCALE_SHARPNESS_LIMIT";
const char* const kDownscaleSharpnessCameraReferenceVariable =
    "ZARIRAR_DOWNSCALE_SHARPNESS_CAMERA_REFERENCE";

ZariRar::ErrorValue prepareXmlRoot(const std::string& text, TiXmlDocument& document,
                                   TiXmlElement*& root, const char* rootName) {
    xmltext::parse(document, text.c_str());
    if (document.Error()) {
        return ZariRar::ErrorValue("Malformed XML in prepareXmlRoot: %s At line %d, col %d",
                                   document.ErrorDesc(), document.ErrorRow(), document.ErrorCol());
    }
    root = document.FirstChildElement();
    if (root == nullptr) {
        return ZariRar::ErrorValue("Malformed XML: No root element found");
    }
    // When the first element has another name, its children are searched one level down for
    // rootName.
    if (root->ValueStr() != rootName) {
        root = root->FirstChildElement(rootName);
        if (root == nullptr) {
            return ZariRar::ErrorValue("Malformed XML: No <%s> element found", rootName);
        }
    }
    return ZariRar::ErrorValue();
}

ZariRar::ErrorValue checkDownsamplingFactor(double factor, int& numerator, int& denominator) {
    struct Fraction {
        double factor;
        int numerator;
        int denominator;
    };
    // The fractions are output over input, the inverse of downscaledSize's ratios: 1.4 gives
    // 32/45.
    static const Fraction kFractions[] = {
        {1.0, 1, 1}, {0.0, 1, 1}, {1.25, 4, 5}, {1.4, 32, 45},
        {1.5, 2, 3}, {2.0, 1, 2}, {3.0, 1, 3},  {3.75, 4, 15},
    };
    for (const Fraction& fraction : kFractions) {
        if (factor == fraction.factor) {
            numerator = fraction.numerator;
            denominator = fraction.denominator;
            return ZariRar::ErrorValue();
        }
    }
    return ZariRar::ErrorValue("%s",
                               formatInCLocale("invalid downsampling factor %f", factor).c_str());
}

int downscaleSharpness(int crispness, int s) {
    const double k = (3.0 * s - 300.0) / -60000.0;
    const double c = crispness;
    // A quadratic through 0 and 300: at c = 300 the k terms cancel and leave 300, s = 100 makes k
    // zero, and s = 200 gives k = -0.005, turning c = 150 into 263.
    const double value = (1.0 - 300.0 * k) * c + k * c * c + 0.5;
    // Only a crispness far outside 0 to 300 leaves the int range.
    if (!(value < static_cast<double>(INT_MAX))) {
        return INT_MAX;
    }
    if (!(value > static_cast<double>(INT_MIN))) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string formatInCLocale(const char* format, ...) {
    // Built once and shared by every call; uselocale switches only the calling thread.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(cLocale);
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring vsnprintf uses up the list, so the copy serves the second pass.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    // An empty result or a formatting failure leaves the text empty.
    if (length > 0) {
        // One extra byte holds the terminator vsnprintf writes, and it is cut off afterwards.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    uselocale(previous);
    return text;
}

int environmentInteger(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return -1;
    }
    // Cleared because strtol sets errno only on failure.
    errno = 0;
    const long number = std::strtol(value, nullptr, 10);
    // The int bound checks matter where long is wider than int.
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN) {
        return -1;
    }
    return static_cast<int>(number);
}

}  // namespace ZariRarPrivate
