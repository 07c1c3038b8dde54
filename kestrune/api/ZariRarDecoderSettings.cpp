/*
 * Holds the settings a decoder develops frames with: defaults, a deep copy and a comparison,
 * grouped setters and getters, and a path that rewrites the fields from a frame's file header.
 * Copying goes through copyPlainFields for every scalar and triple field, then duplicates the
 * owned look parameter path and look LUT into fresh buffers, so a copy and its source never hold
 * the same buffer. setFromFileHeader maps header codes onto encoding, color space, camera and
 * white balance, and only for processing 4.0 and higher reads the look block and the optional look
 * LUT. printSettings writes a readable dump to stdout, using the printedName tables, which give
 * null for codes outside their arrays.
 */
#include "api/ZariRarDecoderSettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "api/PixelAspects.h"

namespace ZariRar {

namespace {

// Indexes the name table by the enum's numeric value, so the array order has to match the
// enumerator values. Negative or too large values give nullptr: with three names, value 3 gives
// nullptr, and printSettings then skips that line.
template <typename T, size_t N>
const char* nameOf(T value, const char* const (&names)[N]) {
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : nullptr;
}

// Exact floating-point comparison of each element; a NaN in any element makes the triples unequal,
// so such a record does not equal even itself under operator==.
bool sameTriple(const double (&a)[3], const double (&b)[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void setTriple(double (&to)[3], double r, double g, double b) {
    to[0] = r;
    to[1] = g;
    to[2] = b;
}

void getTriple(const double (&from)[3], double& r, double& g, double& b) {
    r = from[0];
    g = from[1];
    b = from[2];
}

// Copies the text with its terminator into a new buffer; null in gives null out, so an absent path
// stays absent in the copy.
std::unique_ptr<char[]> copyText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

// Header printer lights with the bit pattern 0xFFFFFFFF are not set.
double printerLightFromHeader(float value) {
    // The raw bits are compared, not the float, because the all-ones pattern is a NaN and would
    // fail any floating-point equality test; memcpy reads the bits without breaking aliasing
    // rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 0xFFFFFFFFu ? 0.0 : static_cast<double>(value);
}

}  // namespace

// Each printedName answers a printable name or nullptr for codes outside its table.
const char* printedName(ColorEncoding value) {
    static const char* const names[] = {"LogK", "Video"};
    return nameOf(value, names);
}
const char* printedName(ColorEncodingRange value) {
    static const char* const names[] = {"fullRange", "extendedRange", "legalRange"};
    return nameOf(value, names);
}
const char* printedName(ColorSpace value) {
    static const char* const names[] = {"ITU709", "CameraNative", "P3",
                                        "ACES",   "Film",         "WideGamut"};
    return nameOf(value, names);
}
const char* printedName(Illumination value) {
    static const char* const names[] = {"planck"};
    return nameOf(value, names);
}
const char* printedName(CameraType value) {
    static const char* const names[] = {"Q50", "Q51", "TORVA"};
    return nameOf(value, names);
}
const char* printedName(DeBayeringMode value) {
    static const char* const names[] = {"Camera", "ZOK-1", "TEST_1"};
    return nameOf(value, names);
}

// Defaults: Video in ITU709 at full range, Torva camera, ZOK_1, ISO 200, processing 3.0, identity
// CDL (slope 1, offset 0, power 1, saturation 1), Rec. 709 luma weights, no look and no look LUT
// buffer.
ZariRarDecoderSettings::ZariRarDecoderSettings()
    : colorEncoding(Video),
      colorEncodingRange(FullRange),
      colorSpace(ITU709),
      illumination(Planckian),
      cameraType(Torva),
      deBayeringMode(ZOK_1),
      exposureIndex(200),
      proxyFactor(2),
      crispness(100),
      downscaleFactor(1.4),
      anamorph(1.0),
      colorBlending(1.0),
      burntInWhiteBalance{1.0, 1.0, 1.0},
      desiredWhiteBalance{0.0, 0.0, 0.0},
      correlatedColorTemperature(5600.0),
      greenMagentaTint(0.0),
      processingVersion(3.0),
      proxyMode(false),
      anamorphFromHeader(false),
      printerLights{0.0, 0.0, 0.0},
      cdlSlope{1.0, 1.0, 1.0},
      cdlOffset{0.0, 0.0, 0.0},
      cdlPower{1.0, 1.0, 1.0},
      lumaWeights{0.2126, 0.7152, 0.0722},
      cdlSaturation(1.0),
      lookApplied(false),
      lookLutApplied(false),
      lookLutDepth(0),
      lookLutChannels(0) {}

// Delegates to the default constructor first so every field is defined and the owned pointers
// start empty before operator= runs.
ZariRarDecoderSettings::ZariRarDecoderSettings(const ZariRarDecoderSettings& other)
    : ZariRarDecoderSettings() {
    *this = other;
}

ZariRarDecoderSettings& ZariRarDecoderSettings::operator=(const ZariRarDecoderSettings& other) {
    // Without this guard the resets below would free the buffers before they are copied from.
    if (this == &other) {
        return *this;
    }
    // Runs first so processingVersion is already the source's when the look-file check below reads
    // it.
    copyPlainFields(other);
    // Old buffers are dropped up front, so fields the source lacks end up empty rather than stale.
    lookLut.reset();
    lookParameterFile.reset();
    // Look files belong to processing 4.0 and higher.
    if (processingVersion >= 4.0) {
        // A source below processing 4.0 gives a copy with no look parameter path, whatever the
        // source held.
        lookParameterFile = copyText(other.lookParameterFile.get());
    }
    if (other.lookLut) {
        // The LUT size is depth times channels entries; setFromFileHeader stores kLookLutEntries
        // by 1. The source's depth and channels have to describe its buffer, or this copy reads
        // past it.
        const size_t entries =
            static_cast<size_t>(other.lookLutDepth) * static_cast<size_t>(other.lookLutChannels);
        lookLut.reset(new unsigned short[entries]);
        std::memcpy(lookLut.get(), other.lookLut.get(), entries * sizeof(unsigned short));
    }
    return *this;
}

ZariRarDecoderSettings::~ZariRarDecoderSettings() = default;

// Copies every field except the two owned buffers; each triple is copied over its full three
// doubles.
void ZariRarDecoderSettings::copyPlainFields(const ZariRarDecoderSettings& other) {
    colorEncoding = other.colorEncoding;
    colorEncodingRange = other.colorEncodingRange;
    colorSpace = other.colorSpace;
    illumination = other.illumination;
    cameraType = other.cameraType;
    deBayeringMode = other.deBayeringMode;
    exposureIndex = other.exposureIndex;
    proxyFactor = other.proxyFactor;
    crispness = other.crispness;
    downscaleFactor = other.downscaleFactor;
    anamorph = other.anamorph;
    colorBlending = other.colorBlending;
    std::memcpy(burntInWhiteBalance, other.burntInWhiteBalance, sizeof burntInWhiteBalance);
    std::memcpy(desiredWhiteBalance, other.desiredWhiteBalance, sizeof desiredWhiteBalance);
    correlatedColorTemperature = other.correlatedColorTemperature;
    greenMagentaTint = other.greenMagentaTint;
    processingVersion = other.processingVersion;
    proxyMode = other.proxyMode;
    anamorphFromHeader = other.anamorphFromHeader;
    std::memcpy(printerLights, other.printerLights, sizeof printerLights);
    std::memcpy(cdlSlope, other.cdlSlope, sizeof cdlSlope);
    std::memcpy(cdlOffset, other.cdlOffset, sizeof cdlOffset);
    std::memcpy(cdlPower, other.cdlPower, sizeof cdlPower);
    std::memcpy(lumaWeights, other.lumaWeights, sizeof lumaWeights);
    cdlSaturation = other.cdlSaturation;
    lookApplied = other.lookApplied;
    lookLutApplied = other.lookLutApplied;
    lookLutDepth = other.lookLutDepth;
    lookLutChannels = other.lookLutChannels;
}

// Compares the plain fields, then the look path by its text, then the LUT by content.
// anamorphFromHeader is not compared, so a header-derived record equals one with the same anamorph
// set by hand.
bool ZariRarDecoderSettings::operator==(const ZariRarDecoderSettings& other) const {
    const bool plain =
        colorEncoding == other.colorEncoding && colorEncodingRange == other.colorEncodingRange &&
        colorSpace == other.colorSpace && illumination == other.illumination &&
        exposureIndex == other.exposureIndex && downscaleFactor == other.downscaleFactor &&
        anamorph == other.anamorph && crispness == other.crispness &&
        colorBlending == other.colorBlending &&
        correlatedColorTemperature == other.correlatedColorTemperature &&
        sameTriple(burntInWhiteBalance, other.burntInWhiteBalance) &&
        sameTriple(desiredWhiteBalance, other.desiredWhiteBalance) &&
        cameraType == other.cameraType && greenMagentaTint == other.greenMagentaTint &&
        proxyMode == other.proxyMode && proxyFactor == other.proxyFactor &&
        processingVersion == other.processingVersion && deBayeringMode == other.deBayeringMode &&
        sameTriple(printerLights, other.printerLights) && sameTriple(cdlSlope, other.cdlSlope) &&
        sameTriple(cdlOffset, other.cdlOffset) && sameTriple(cdlPower, other.cdlPower) &&
        sameTriple(lumaWeights, other.lumaWeights) && cdlSaturation == other.cdlSaturation &&
        lookApplied == other.lookApplied && lookLutApplied == other.lookLutApplied;
    if (!plain) {
        return false;
    }
    // Paths match when both are null or both hold the same text; strcmp only runs once the
    // nullness test has shown both are set.
    if ((lookParameterFile == nullptr) != (other.lookParameterFile == nullptr) ||
        (lookParameterFile &&
         std::strcmp(lookParameterFile.get(), other.lookParameterFile.get()) != 0)) {
        return false;
    }
    if ((lookLut == nullptr) != (other.lookLut == nullptr)) {
        return false;
    }
    // Both LUTs absent: equal, whatever depth and channels say.
    if (!lookLut) {
        return true;
    }
    if (lookLutDepth != other.lookLutDepth || lookLutChannels != other.lookLutChannels) {
        return false;
    }
    // Byte comparison over depth times channels entries, which match on both sides by the check
    // above.
    const size_t entries = static_cast<size_t>(lookLutDepth) * static_cast<size_t>(lookLutChannels);
    return std::memcmp(lookLut.get(), other.lookLut.get(), entries * sizeof(unsigned short)) == 0;
}

// A value kept as it was is still the one a header recorded.
void ZariRarDecoderSettings::setAnamorph(double value) {
    // The flag only survives when it was already true and the value is unchanged. With a header
    // anamorph of 1.3, setAnamorph(1.3) keeps it, setAnamorph(2.0) clears it, and a later
    // setAnamorph(1.3) does not bring it back.
    anamorphFromHeader = anamorphFromHeader && value == anamorph;
    anamorph = value;
}

// Sharpness is stored as crispness, scaled by 100 and truncated toward zero: 1.257 gives 125.7,
// stored as 125, which getDownscaleSetting returns as 1.25.
void ZariRarDecoderSettings::setDownscaleSetting(double factor, double anamorphValue,
                                                 double sharpness) {
    downscaleFactor = factor;
    setAnamorph(anamorphValue);
    const double scaled = sharpness * 100.0;
    constexpr double kLargest = std::numeric_limits<int32_t>::max();
    constexpr double kSmallest = std::numeric_limits<int32_t>::min();
    // Clamping comes before the cast because converting a NaN or out-of-range double to int32_t is
    // undefined behavior; NaN is mapped to the largest value.
    if (std::isnan(scaled) || scaled >= kLargest) {
        crispness = std::numeric_limits<int32_t>::max();
    } else if (scaled <= kSmallest) {
        crispness = std::numeric_limits<int32_t>::min();
    } else {
        crispness = static_cast<int32_t>(scaled);
    }
}

void ZariRarDecoderSettings::getDownscaleSetting(double& factor, double& anamorphValue,
                                                 double& sharpness) const {
    factor = downscaleFactor;
    anamorphValue = anamorph;
    // Integer division by 100.0 returns the stored, already truncated value, not the sharpness
    // first given.
    sharpness = crispness / 100.0;
}

// Same as setDownscaleSetting but takes crispness as an integer, with no scaling or clamping.
void ZariRarDecoderSettings::setDownsamplingSetting(double factor, double anamorphValue,
                                                    int crispnessValue) {
    downscaleFactor = factor;
    setAnamorph(anamorphValue);
    crispness = crispnessValue;
}

void ZariRarDecoderSettings::getDownsamplingSetting(double& factor, double& anamorphValue,
                                                    int& crispnessValue) const {
    factor = downscaleFactor;
    anamorphValue = anamorph;
    crispnessValue = crispness;
}

void ZariRarDecoderSettings::setBurntInWhiteBalance(double r, double g, double b) {
    setTriple(burntInWhiteBalance, r, g, b);
}
void ZariRarDecoderSettings::getBurntInWhiteBalance(double& r, double& g, double& b) const {
    getTriple(burntInWhiteBalance, r, g, b);
}
// Answers the desired white balance, which setFromFileHeader fills with the header's gains.
void ZariRarDecoderSettings::getWhiteBalance(double& r, double& g, double& b) const {
    getTriple(desiredWhiteBalance, r, g, b);
}

ErrorValue ZariRarDecoderSettings::setProxyFactor(int factor) {
    // Only 2 and 3 are taken; any other factor is refused and the stored one is kept.
    if (factor != 2 && factor != 3) {
        return ErrorValue("Proxy factor of %d not supported. Use value 3 or 2", factor);
    }
    proxyFactor = factor;
    return ErrorValue();
}

// These look setters store any values without a range check and always answer success.
ErrorValue ZariRarDecoderSettings::setPrinterLights(double r, double g, double b) {
    setTriple(printerLights, r, g, b);
    return ErrorValue();
}
void ZariRarDecoderSettings::getPrinterLights(double& r, double& g, double& b) const {
    getTriple(printerLights, r, g, b);
}
ErrorValue ZariRarDecoderSettings::setCDLSlope(double r, double g, double b) {
    setTriple(cdlSlope, r, g, b);
    return ErrorValue();
}
void ZariRarDecoderSettings::getCDLSlope(double& r, double& g, double& b) const {
    getTriple(cdlSlope, r, g, b);
}
ErrorValue ZariRarDecoderSettings::setCDLOffset(double r, double g, double b) {
    setTriple(cdlOffset, r, g, b);
    return ErrorValue();
}
void ZariRarDecoderSettings::getCDLOffset(double& r, double& g, double& b) const {
    getTriple(cdlOffset, r, g, b);
}
ErrorValue ZariRarDecoderSettings::setCDLPower(double r, double g, double b) {
    setTriple(cdlPower, r, g, b);
    return ErrorValue();
}
void ZariRarDecoderSettings::getCDLPower(double& r, double& g, double& b) const {
    getTriple(cdlPower, r, g, b);
}
ErrorValue ZariRarDecoderSettings::setCDLSaturationParameter(double value) {
    cdlSaturation = value;
    return ErrorValue();
}
ErrorValue ZariRarDecoderSettings::applyLook(bool on) {
    lookApplied = on;
    return ErrorValue();
}
ErrorValue ZariRarDecoderSettings::applyLookLUT(bool on) {
    lookLutApplied = on;
    return ErrorValue();
}

// Takes ownership of the buffer and frees the old one; depth times channels has to match its
// length, as copying and comparing size the buffer from these.
void ZariRarDecoderSettings::replaceLookLut(std::unique_ptr<unsigned short[]> lut, int depth,
                                            int channels) {
    lookLut = std::move(lut);
    lookLutDepth = depth;
    lookLutChannels = channels;
}

void ZariRarDecoderSettings::storeLookParameterFile(const char* path) {
    // Stores its own copy of the path; null clears it.
    lookParameterFile = copyText(path);
}

// Overwrites most fields from the header; deBayeringMode, proxyMode, proxyFactor, lumaWeights and
// the look parameter path keep the values they had.
ErrorValue ZariRarDecoderSettings::setFromFileHeader(const RawImageMetadata& meta) {
    const ZariRarMeta::OxelFileHeaderV3& header = meta.oxelFileHeader();
    colorEncodingRange = FullRange;
    const uint32_t version = header.processingVersion;
    // Header versions 1, 3 and 4 are kept; any other, such as 2, becomes 1.0, which also skips the
    // look block below.
    processingVersion = version == 1 || version == 3 || version == 4 ? version : 1.0;
    // Codes 3 and 5 both give LogK in camera native space; an unknown code keeps the previous
    // encoding and space.
    switch (header.colorMode) {
        case 0:
            colorEncoding = Video;
            colorSpace = ITU709;
            break;
        case 1:
            colorEncoding = Video;
            colorSpace = P3;
            break;
        case 2:
            colorEncoding = LogK;
            colorSpace = WideGamut;
            break;
        case 3:
        case 5:
            colorEncoding = LogK;
            colorSpace = CameraNative;
            break;
        case 4:
            colorEncoding = LogK;
            colorSpace = Film;
            break;
        default:
            break;
    }
    illumination = Planckian;
    downscaleFactor = 1.4;
    exposureIndex = static_cast<int32_t>(header.exposureIndex);
    anamorph = ZariRarPrivate::pixelAspectFromHeader(header.pixelAspect);
    // Marks anamorph as header-given so setAnamorph can later tell whether a caller changed it.
    anamorphFromHeader = true;
    crispness = static_cast<int32_t>(header.sharpness);
    colorBlending = 1.0;
    // Kind 1 gives Q51 and any other kind gives Torva.
    cameraType = header.cameraKind == 1 ? Q51 : Torva;
    correlatedColorTemperature = header.colorTemperature;
    greenMagentaTint = header.tint;

    ErrorValue result;
    // With burnt-in gains all zero, a Torva camera is an error; other cameras derive gains from
    // the header temperature with zero tint, and that call's result becomes this method's answer.
    // The check after it falls back to unity gains if they are still zero.
    if (header.whiteBalanceBurntIn == 1) {
        setTriple(burntInWhiteBalance, header.whiteBalance[0], header.whiteBalance[1],
                  header.whiteBalance[2]);
        const bool allZero = burntInWhiteBalance[0] == 0.0 && burntInWhiteBalance[1] == 0.0 &&
                             burntInWhiteBalance[2] == 0.0;
        if (allZero && cameraType == Torva) {
            // Returns with the fields above already overwritten, while the desired white balance
            // and look fields keep their previous values.
            return ErrorValue(
                "Erroneous metadata: no burnt in whitebalance possible in TORVA cameras!");
        }
        if (allZero) {
            result = calcWhiteBalanceGainFactors(burntInWhiteBalance[0], burntInWhiteBalance[1],
                                                 burntInWhiteBalance[2], correlatedColorTemperature,
                                                 0.0);
        }
        if (burntInWhiteBalance[0] == 0.0 && burntInWhiteBalance[1] == 0.0 &&
            burntInWhiteBalance[2] == 0.0) {
            setTriple(burntInWhiteBalance, 1.0, 1.0, 1.0);
        }
    } else {
        setTriple(burntInWhiteBalance, 1.0, 1.0, 1.0);
    }
    // The desired white balance always takes the header's gains, whether or not they were burnt
    // in.
    setTriple(desiredWhiteBalance, header.whiteBalance[0], header.whiteBalance[1],
              header.whiteBalance[2]);

    if (processingVersion < 4.0) {
        // Below 4.0 the look fields are left as they were.
        return result;
    }
    const char* name = header.lookName;
    const size_t nameSize = sizeof header.lookName;
    bool unset = true;
    // The name counts as unset only when every byte of the field is 0xFF.
    for (size_t i = 0; i < nameSize; ++i) {
        unset = unset && static_cast<unsigned char>(name[i]) == 0xFF;
    }
    // The length stops at the first NUL or at the field's end, so strncasecmp never reads past the
    // field. "None" followed by NUL gives length 4 and no look; "nonexyz" gives 7 and keeps the
    // look.
    const void* end = std::memchr(name, '\0', nameSize);
    const size_t length =
        end ? static_cast<size_t>(static_cast<const char*>(end) - name) : nameSize;
    if (unset || (length == 4 && strncasecmp(name, "none", 4) == 0)) {
        lookApplied = false;
        return result;
    }
    // The look values are stored for every encoding, but the look is marked applied only for
    // Video.
    lookApplied = colorEncoding == Video;
    cdlSaturation = header.lookSaturation;
    setTriple(cdlSlope, header.lookSlope[0], header.lookSlope[1], header.lookSlope[2]);
    setTriple(cdlOffset, header.lookOffset[0], header.lookOffset[1], header.lookOffset[2]);
    setTriple(cdlPower, header.lookPower[0], header.lookPower[1], header.lookPower[2]);
    // Printer lights whose header bits are all ones become 0.
    setTriple(printerLights, printerLightFromHeader(header.lookPrinterLights[0]),
              printerLightFromHeader(header.lookPrinterLights[1]),
              printerLightFromHeader(header.lookPrinterLights[2]));
    if (header.lookLutFlag == 1) {
        // Flag 1 needs the whole look LUT block; a short block returns an error after the CDL
        // values and printer lights above are already stored.
        if (meta.lookLut() == nullptr ||
            meta.lookLutBytes() < static_cast<int>(ZariRarMeta::kLookLutBlockSize)) {
            return ErrorValue("Erroneous metadata: look LUT block missing or too short");
        }
        std::unique_ptr<unsigned short[]> lut(new unsigned short[ZariRarMeta::kLookLutEntries]);
        unpackLookLut(reinterpret_cast<const unsigned char*>(meta.lookLut()), lut.get());
        // Stored as kLookLutEntries deep with one channel, replacing any earlier LUT.
        replaceLookLut(std::move(lut), ZariRarMeta::kLookLutEntries, 1);
        lookLutApplied = true;
    } else if (header.lookLutFlag == 0) {
        lookLutApplied = false;
    }
    return result;
}

// Enum lines are skipped for codes without a name; the look section prints only when lookApplied
// is set, and the LUT contents are never printed.
void ZariRarDecoderSettings::printSettings() const {
    if (const char* name = printedName(cameraType)) {
        printf("Cameratype:\t\t\t\t\t %s\n", name);
    }
    if (const char* name = printedName(colorEncoding)) {
        printf("Colorencoding:\t\t\t\t\t %s\n", name);
    }
    if (const char* name = printedName(colorEncodingRange)) {
        printf("Colorrange:\t\t\t\t\t %s\n", name);
    }
    if (const char* name = printedName(colorSpace)) {
        printf("Colorspace:\t\t\t\t\t %s\n", name);
    }
    if (const char* name = printedName(illumination)) {
        printf("Illumination:\t\t\t\t\t %s\n", name);
    }
    if (const char* name = printedName(deBayeringMode)) {
        printf("DebayeringMode:\t\t\t\t\t %s\n", name);
    }
    printf("ISO:\t\t\t\t\t\t %d\n", exposureIndex);
    printf("Proxy factor:\t\t\t\t\t %d\n", proxyFactor);
    printf("Downscale factor:\t\t\t\t %f\n", downscaleFactor);
    printf("Anamorph:\t\t\t\t\t %f\n", anamorph);
    printf("Crispness:\t\t\t\t\t %d\n", crispness);
    printf("Color blending:\t\t\t\t\t %f\n", colorBlending);
    printf("Burnt in whitebalance:\t\t\t\t red: %f, green: %f, blue: %f\n", burntInWhiteBalance[0],
           burntInWhiteBalance[1], burntInWhiteBalance[2]);
    printf("Desired whitebalance:\t\t\t\t red: %f, green: %f, blue: %f\n", desiredWhiteBalance[0],
           desiredWhiteBalance[1], desiredWhiteBalance[2]);
    printf("Color temperature:\t\t\t\t %f\n", correlatedColorTemperature);
    printf("Processing version:\t\t\t\t %f\n", processingVersion);
    printf("Green/magenta tint:\t\t\t\t %f\n", greenMagentaTint);
    fputs(proxyMode ? "Running in proxy mode\n" : "Running in high quality mode\n", stdout);
    if (!lookApplied) {
        fputs("No look applied.\n", stdout);
        return;
    }
    fputs("Applied look:\n", stdout);
    printf("Printerlights:\t\t\t\t\t red: %f, green: %f, blue: %f\n", printerLights[0],
           printerLights[1], printerLights[2]);
    printf("Slope:\t\t\t\t\t\t red: %f, green: %f, blue: %f\n", cdlSlope[0], cdlSlope[1],
           cdlSlope[2]);
    printf("Offset:\t\t\t\t\t\t red: %f, green: %f, blue: %f\n", cdlOffset[0], cdlOffset[1],
           cdlOffset[2]);
    printf("Power:\t\t\t\t\t\t red: %f, green: %f, blue: %f\n", cdlPower[0], cdlPower[1],
           cdlPower[2]);
    printf("Saturation factor:\t\t\t\t %f\n", cdlSaturation);
    fputs(lookLutApplied ? "Custom LUT used.\n" : "Regular tonemap curve applied.\n", stdout);
}

}  // namespace ZariRar
