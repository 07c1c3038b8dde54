// Validation of the decoder settings and the range queries. Every range rule
// reads !(lo <= v && v <= hi), so that NaN and infinities fail as well.

#include "api/ErrorConversion.h"
#include "api/HiddenSwitches.h"
#include "api/PixelAspects.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarVersion.h"

namespace ZariRar {

namespace {

constexpr const char* kPrefix = "ZARIRAR Decoder Settings: ";

// False for NaN, since both comparisons fail.
bool within(double value, double lo, double hi) {
    return lo <= value && value <= hi;
}

bool tripleWithin(const double (&values)[3], double lo, double hi) {
    return within(values[0], lo, hi) && within(values[1], lo, hi) && within(values[2], lo, hi);
}

// A NaN entry counts as below, so the look checks refuse it.
bool anyBelow(const double (&values)[3], double lo) {
    return !(values[0] >= lo) || !(values[1] >= lo) || !(values[2] >= lo);
}

bool anyAbove(const double (&values)[3], double hi) {
    return !(values[0] <= hi) || !(values[1] <= hi) || !(values[2] <= hi);
}

bool isLogKSpace(ColorSpace space) {
    return space == CameraNative || space == WideGamut || space == Film;
}

// Only exact matches count, so 1.3 or 2.5 are not listed.
bool isListedDownscaleFactor(double factor) {
    return factor == 1.0 || factor == 1.25 || factor == 1.4 || factor == 1.5 || factor == 2.0 ||
           factor == 3.0 || factor == 3.75;
}

}  // namespace

// Rules run in a fixed order and the first one that fails gives the message; if every rule passes
// the result is an empty ErrorValue.
ErrorValue ZariRarDecoderSettings::validate() const {
    if (!(0 <= colorEncodingRange && colorEncodingRange <= 2)) {
        return ErrorValue("%sno legal color encoding range set", kPrefix);
    }
    // Only five spaces pass: ITU709 and P3, and the three spaces that isLogKSpace names.
    if (colorSpace != ITU709 && colorSpace != P3 && !isLogKSpace(colorSpace)) {
        return ErrorValue(
            "%scolor space not yet supported. Please use ITU709 or P3 or CameraNative or "
            "WideGamut or Film",
            kPrefix);
    }
    if (lookApplied) {
        if (colorEncoding == LogK) {
            return ErrorValue("%slook not supported for encoding LogK.", kPrefix);
        }
        if (!(processingVersion >= 4.0)) {
            return ErrorValue("%slook only supported in processing version 4.0 and higher.",
                              kPrefix);
        }
    }
    // With the space already one of those five, this pairs each encoding with its spaces; any
    // encoding other than LogK and Video is refused outright.
    if (colorEncoding == LogK) {
        if (!isLogKSpace(colorSpace)) {
            return ErrorValue(
                "%scolor encoding not supported for this color space. Please use color space "
                "CameraNative, WideGamut or Film for encoding LogK.",
                kPrefix);
        }
    } else if (colorEncoding == Video) {
        if (isLogKSpace(colorSpace)) {
            return ErrorValue(
                "%scolor encoding not supported for this color space. Please use encoding LogK "
                "for color spaces CameraNative, WideGamut or Film.",
                kPrefix);
        }
    } else {
        return ErrorValue(
            "%scolor encoding not supported. Please use LogK or Video. Color Encoding: %d", kPrefix,
            static_cast<int>(colorEncoding));
    }
    // Illumination values above 0 are refused.
    if (illumination > 0) {
        return ErrorValue("%sillegal data for illumination", kPrefix);
    }
    // An unlisted factor passes only when it is exactly 0 and the hidden switch allows it; a
    // failure to read the switch is returned instead of the range message.
    if (!isListedDownscaleFactor(downscaleFactor)) {
        bool zeroAllowed = false;
        if (downscaleFactor == 0.0) {
            const ::ErrorValue failure = ZariRarPrivate::zeroDownscaleSwitchOn(zeroAllowed);
            if (failure.isError()) {
                return ZariRarPrivate::toExported(failure);
            }
        }
        if (!zeroAllowed) {
            return ErrorValue(
                "%sillegal downscaling factor. Please use 1.0 1.25 1.4 1.5 2.0 3.0 or 3.75",
                kPrefix);
        }
    }
    if (cameraType == Q50 || cameraType == Q51) {
        if (!within(exposureIndex, 50, 500)) {
            return ErrorValue("%sexposure index %d out of range [50 .. 500]", kPrefix,
                              exposureIndex);
        }
        if (!within(correlatedColorTemperature, 3200.0, 7000.0)) {
            return ErrorValue("%scolor temperature out of range [3200 .. 7000] for camera Q50/Q51",
                              kPrefix);
        }
        // Q50 and Q51 accept only processing version 1.0.
        if (processingVersion != 1.0) {
            return ErrorValue("%sprocessing version not available for camera Q50/Q51. Use 1.0.",
                              kPrefix);
        }
    } else if (cameraType == Torva) {
        // Torva's exposure range depends on the version: below 3.0 it runs up to 1600, and at 3.0
        // or 4.0 up to 3200. A version such as 3.5 is bounded by neither rule.
        if (processingVersion < 3.0 && !within(exposureIndex, 50, 1600)) {
            return ErrorValue("%sexposure index %d out of range [50 .. 1600]", kPrefix,
                              exposureIndex);
        }
        if ((processingVersion == 3.0 || processingVersion == 4.0) &&
            !within(exposureIndex, 50, 3200)) {
            return ErrorValue("%sexposure index %d out of range [50 .. 3200]", kPrefix,
                              exposureIndex);
        }
        if (!within(correlatedColorTemperature, 2000.0, 11000.0)) {
            return ErrorValue("%scolor temperature out of range [2000 .. 11000] for camera TORVA",
                              kPrefix);
        }
    } else {
        // Cameras other than Q50, Q51 and Torva get the Q50 exposure range and the Torva
        // temperature range.
        if (!within(exposureIndex, 50, 500)) {
            return ErrorValue("%sexposure index %d out of range [50 .. 500]", kPrefix,
                              exposureIndex);
        }
        if (!within(correlatedColorTemperature, 2000.0, 11000.0)) {
            return ErrorValue(
                "%scolor temperature out of range [2000 .. 11000] for unknown camera model",
                kPrefix);
        }
    }
    if (!ZariRarPrivate::isPixelAspect(anamorph)) {
        return ErrorValue("%sillegal value %s for pixel aspect. Please use 1.0 1.3 or 2.0", kPrefix,
                          ZariRarPrivate::aspectText(anamorph, anamorphFromHeader).c_str());
    }
    // Crispness is held in hundredths, so 300 stands for 3.0.
    if (!within(crispness, 0, 300)) {
        return ErrorValue("%scrispness value out of range [0 ... 300] i.e. [0.0 ... 3.0]", kPrefix);
    }
    if (!within(colorBlending, 0.0, 1.0)) {
        return ErrorValue("%scolour saturation value out of range [0.0 1.0]", kPrefix);
    }
    static const char* const kChannels[] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        // Desired gains may be 0; only the burnt-in gains below must be above 0.
        if (!within(desiredWhiteBalance[c], 0.0, 4.0)) {
            return ErrorValue("%swhitebalance %s factor out of range [0.0 4.0]", kPrefix,
                              kChannels[c]);
        }
    }
    // The settings may not ask for newer processing than this library reports: 4.0 against a
    // library version of 3.0 fails.
    const double libraryVersion = getZariRarSDKVersion().version;
    if (!(processingVersion <= libraryVersion)) {
        return ErrorValue(
            "%sprocessing settings (%f) are too new for this version of the ZARIRAR SDK (%f). "
            "Please update your Software!",
            kPrefix, processingVersion, libraryVersion);
    }
    // WideGamut and Film need processing 3.0 or higher.
    if (processingVersion < 3.0 && (colorSpace == WideGamut || colorSpace == Film)) {
        return ErrorValue(
            "%scolor space not available in this processing version. Please choose "
            "CameraNative, ITU709 or P3",
            kPrefix);
    }
    // The proxy factor is checked only with proxy mode on.
    if (proxyMode && proxyFactor != 2 && proxyFactor != 3) {
        return ErrorValue("%sillegal proxy factor. Must be 2 or 3!", kPrefix);
    }
    // TEST_1 (and any value outside the enumeration) names no debayer method.
    const bool knownMode = deBayeringMode == Camera || deBayeringMode == ZOK_1;
    // ZOK_1 needs processing 3.0 or higher, while Camera is accepted at any version.
    if (!knownMode || (processingVersion < 3.0 && deBayeringMode != Camera)) {
        return ErrorValue("%sselected debayer mode is not supported for processing version %.2f",
                          kPrefix, processingVersion);
    }
    // The CDL ranges apply only with a look applied. Power, slope and offset are each checked for
    // low values before any is checked for high ones, so a power of 0.4 reports too low even when
    // a slope is too high.
    if (processingVersion >= 4.0 && lookApplied) {
        if (!within(cdlSaturation, 0.0, 2.0)) {
            return ErrorValue("%sillegal saturation factor. Range is from 0.0 to 2.0!", kPrefix);
        }
        if (anyBelow(cdlPower, 0.5)) {
            return ErrorValue("%slook, power value to low. Range is from 0.5 to 2.0!", kPrefix);
        }
        if (anyBelow(cdlSlope, 0.5)) {
            return ErrorValue("%slook, slope value to low. Range is from 0.5 to 2.0!", kPrefix);
        }
        if (anyBelow(cdlOffset, -0.5)) {
            return ErrorValue("%slook, offset value to low. Range is from -0.5 to 0.5!", kPrefix);
        }
        if (anyAbove(cdlPower, 2.0)) {
            return ErrorValue("%slook, power value to high. Range is from 0.5 to 2.0!", kPrefix);
        }
        if (anyAbove(cdlSlope, 2.0)) {
            return ErrorValue("%slook, slope value to high. Range is from 0.5 to 2.0!", kPrefix);
        }
        if (anyAbove(cdlOffset, 0.5)) {
            return ErrorValue("%slook, offset value to high. Range is from -0.5 to 0.5!", kPrefix);
        }
        if (!tripleWithin(printerLights, -1.0, 1.0)) {
            return ErrorValue(
                "%slook, printer lights values (%f,%f,%f) out of range. Legal range is from -1.0 "
                "to 1.0!",
                kPrefix, printerLights[0], printerLights[1], printerLights[2]);
        }
    }
    // The graph divides by the burnt-in gains.
    for (double gain : burntInWhiteBalance) {
        if (!(0.0 < gain && gain <= 4.0)) {
            return ErrorValue("%sburnt in whitebalance factor out of range (0.0 4.0]", kPrefix);
        }
    }
    return ErrorValue();
}

ErrorValue ZariRarDecoderSettings::getColorTemperatureRange(CameraType camera, double& min,
                                                            double& max) const {
    if (camera == Q50 || camera == Q51) {
        min = 3200.0;
        max = 7000.0;
        return ErrorValue();
    }
    if (camera == Torva) {
        min = 2000.0;
        max = 11000.0;
        return ErrorValue();
    }
    // An unknown camera gets 0 to 0 along with the error.
    min = 0.0;
    max = 0.0;
    return ErrorValue("ZariRarDecoderSettings::getColorTemperatureRange: unknown camera type!");
}

ErrorValue ZariRarDecoderSettings::getIsoRange(CameraType camera, int& min, int& max,
                                               double version) const {
    min = 0;
    max = 0;
    // Q50 and Q51 get 50 to 500 at any version; the version matters only for Torva.
    if (camera == Q50 || camera == Q51) {
        min = 50;
        max = 500;
        return ErrorValue();
    }
    if (camera != Torva) {
        return ErrorValue("ZariRarDecoderSettings::getIsoRange: unknown camera type!");
    }
    // Torva versions other than 1.0, 3.0 and 4.0 give an error, with min and max left at 0.
    if (version == 1.0) {
        min = 50;
        max = 1600;
        return ErrorValue();
    }
    if (version == 3.0 || version == 4.0) {
        min = 50;
        max = 3200;
        return ErrorValue();
    }
    return ErrorValue("ZariRarDecoderSettings::getIsoRange: unknown processing version!");
}

ErrorValue ZariRarDecoderSettings::setProcessingSettingsVersion(double version) {
    // Versions 1.0, 3.0 and 4.0 are always taken.
    if (version == 1.0 || version == 3.0 || version == 4.0) {
        processingVersion = version;
        return ErrorValue();
    }
    try {
        // Any other version is stored only when the hidden switch is on; otherwise it is dropped
        // and success is still returned.
        if (ZariRarPrivate::colorAltSwitchOn()) {
            processingVersion = version;
        }
    } catch (const ::ErrorValue& error) {
        // A failure to read the switch comes back as the error, and the version stays unchanged.
        return ZariRarPrivate::toExported(error);
    }
    return ErrorValue();
}

}  // namespace ZariRar
