// The colour-science operations of the decoder settings.

#include "api/ColorScience.h"
#include "api/ErrorConversion.h"
#include "api/HiddenSwitches.h"
#include "api/ZariRarDecoderSettings.h"

namespace ZariRarPrivate {

// Picks the colour data for a camera and processing version, or null. Torva has data only for
// versions 1.0, 3.0 and 4.0. Q50 and Q51 share one set, which is swapped for the alternative set
// only when the version is above 1.0 and the hidden switch is on; the switch is read only in that
// case.
const ColorDataSet* settingsDataSet(ZariRar::CameraType camera, double processingVersion) {
    switch (camera) {
        case ZariRar::Torva:
            if (processingVersion == 1.0) {
                return &colorDataTorvaV1;
            }
            if (processingVersion == 3.0 || processingVersion == 4.0) {
                return &colorDataTorvaV3;
            }
            return nullptr;
        case ZariRar::Q50:
        case ZariRar::Q51:
            return processingVersion > 1.0 && colorAltSwitchOn() ? &colorDataQ50Q51Alt
                                                                 : &colorDataQ50Q51;
        default:
            return nullptr;
    }
}

}  // namespace ZariRarPrivate

namespace ZariRar {

namespace {

// A calculator on the data set of the settings; deciphering failures of the
// switch name come back as the error.
ErrorValue settingsScience(ZariRarPrivate::ColorScience& science, CameraType camera,
                           double version) {
    // The data set, and with it the switch lookup, is resolved inside the try, so an internal
    // error that is thrown comes back as a returned one.
    try {
        science.selectColorDataSet(ZariRarPrivate::settingsDataSet(camera, version));
    } catch (const ::ErrorValue& error) {
        return ZariRarPrivate::toExported(error);
    }
    science.setReciprocalCct(true);
    return ErrorValue();
}

}  // namespace

ErrorValue ZariRarDecoderSettings::calcWhiteBalanceGainFactors(double& r, double& g, double& b,
                                                               double cct, double tint) const {
    // A fresh calculator is built on each call: the settings keep no colour state between calls,
    // and only the camera type and processing version steer the result.
    ZariRarPrivate::ColorScience science;
    const ErrorValue selected = settingsScience(science, cameraType, processingVersion);
    if (selected.isError()) {
        return selected;
    }
    return science.calcGainFactors2(r, g, b, cct, tint);
}

ErrorValue ZariRarDecoderSettings::calcCCT(double& cct, double& tint, bool& outOfRange, double r,
                                           double g, double b) const {
    ZariRarPrivate::ColorScience science;
    const ErrorValue selected = settingsScience(science, cameraType, processingVersion);
    if (selected.isError()) {
        return selected;
    }
    return science.calcCCT(cct, tint, outOfRange, r, g, b);
}

ErrorValue ZariRarDecoderSettings::setWhiteBalance(double r, double g, double b, bool derive) {
    // The gains are stored before any derivation, so they stay set even when deriving the
    // temperature fails.
    desiredWhiteBalance[0] = r;
    desiredWhiteBalance[1] = g;
    desiredWhiteBalance[2] = b;
    if (!derive) {
        return ErrorValue();
    }
    double cct = 0.0;
    double tint = 0.0;
    bool outOfRange = false;
    const ErrorValue result = calcCCT(cct, tint, outOfRange, r, g, b);
    if (result.isError()) {
        return result;
    }
    // Gains the calculator cannot place give error code 1, and the temperature and tint keep their
    // old values.
    if (outOfRange) {
        return ErrorValue(1, "RGB gains out of range");
    }
    correlatedColorTemperature = cct;
    greenMagentaTint = tint;
    return ErrorValue();
}

ErrorValue ZariRarDecoderSettings::setAdoptedWhite(Illumination illuminationValue, double cct,
                                                   double tint, bool derive) {
    // Illumination, temperature and tint are stored first, so a temperature refused below still
    // stays in the settings.
    illumination = illuminationValue;
    correlatedColorTemperature = cct;
    greenMagentaTint = tint;
    if (!derive) {
        return ErrorValue();
    }
    // Only Torva and Q51 have their temperature bounded here; other cameras go straight to the
    // calculator. Torva at 1800 fails here, while Q50 at 1800 is passed on.
    if (cameraType == Torva && !(2000.0 <= cct && cct <= 11000.0)) {
        return ErrorValue(
            "Calculation of whitebalance for TORVA failed due to illegal color temperature %f. "
            "Must be within [%f  %f]",
            cct, 2000.0, 11000.0);
    }
    if (cameraType == Q51 && !(3200.0 <= cct && cct <= 7000.0)) {
        return ErrorValue(
            "Calculation of whitebalance for Q51 failed due to illegal color temperature %f. "
            "Must be within [%f  %f]",
            cct, 3200.0, 7000.0);
    }
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    const ErrorValue result = calcWhiteBalanceGainFactors(r, g, b, cct, tint);
    // The desired gains change only when the calculation succeeds.
    if (!result.isError()) {
        desiredWhiteBalance[0] = r;
        desiredWhiteBalance[1] = g;
        desiredWhiteBalance[2] = b;
    }
    return result;
}

ErrorValue ZariRarDecoderSettings::calcColorMatrixV1(ColorMatrix& m, double cct, CameraType,
                                                     ColorSpace space) const {
    ZariRarPrivate::ColorScience science;
    // The unnamed camera argument is not read; the data set follows the settings' own camera type
    // and version.
    ErrorValue result = settingsScience(science, cameraType, processingVersion);
    if (result.isError()) {
        return result;
    }
    ColorMatrix camera{};
    result = science.calcMatrix(camera, cct);
    if (result.isError()) {
        return result;
    }
    // Only P3 gets the output matrix applied; every other space returns the camera matrix as
    // calculated.
    m = space == P3 ? ZariRarPrivate::multiply(camera, ZariRarPrivate::kP3OutputMatrix) : camera;
    return ErrorValue();
}

ErrorValue ZariRarDecoderSettings::calcLogKMatrixV3(ColorMatrix& m, double cct) const {
    ZariRarPrivate::ColorScience science;
    // Always uses the Torva 3 data set, whatever the settings' camera or version, and reads no
    // switch, so there is nothing to catch here.
    science.selectColorDataSet(&ZariRarPrivate::colorDataTorvaV3);
    science.setReciprocalCct(true);
    return science.calcMatrix(m, cct);
}

ErrorValue ZariRarDecoderSettings::getColorSpaceMatrixV3(ColorMatrix& m, ColorSpace space) const {
    switch (space) {
        case ITU709:
            m = ZariRarPrivate::kItu709OutputMatrixV3;
            break;
        case P3:
            m = ZariRarPrivate::kP3OutputMatrixV3;
            break;
        case Film:
            m = ZariRarPrivate::kFilmOutputMatrixV3;
            break;
        // Any other space leaves m unchanged and still reports success.
        default:
            break;
    }
    return ErrorValue();
}

}  // namespace ZariRar
