#pragma once

#include "api/ColorDataSet.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"

namespace ZariRarPrivate {

// Converts between temperature with tint and white-balance gains, and gives
// the camera matrix of a temperature, from one colour data set.
class ColorScience {
public:
    void selectColorDataSet(const ColorDataSet* dataSet) { dataSet_ = dataSet; }
    // Interpolate in reciprocal temperature (mired) instead of kelvin.
    void setReciprocalCct(bool on) { reciprocalCct_ = on; }

    ZariRar::ErrorValue calcGainFactors2(double& r, double& g, double& b, double cct,
                                         double tint) const;
    ZariRar::ErrorValue applyTintToGainFactors(double& r, double& g, double& b, double tint,
                                               double slope) const;
    ZariRar::ErrorValue calcMatrix(ZariRar::ColorMatrix& m, double cct) const;
    ZariRar::ErrorValue calcCCT(double& cct, double& tint, bool& outOfRange, double r, double g,
                                double b) const;

private:
    const ColorDataSet* dataSet_ = nullptr;
    bool reciprocalCct_ = false;
};

// The output matrix of colour space P3 (applied after the camera matrix).
extern const ZariRar::ColorMatrix kP3OutputMatrix;
// The output matrices of processing versions 3.0 and 4.0.
extern const ZariRar::ColorMatrix kItu709OutputMatrixV3;
extern const ZariRar::ColorMatrix kP3OutputMatrixV3;
extern const ZariRar::ColorMatrix kFilmOutputMatrixV3;

// a times b.
ZariRar::ColorMatrix multiply(const ZariRar::ColorMatrix& a, const ZariRar::ColorMatrix& b);

}  // namespace ZariRarPrivate

namespace ZariRarPrivate {

// The data set the settings' own colour operations use: Torva by processing
// version (1.0; 3.0 and 4.0), Q50 and Q51 the alternative set while the
// colour switch is on above version 1.0; none for any other camera or
// version. Throws a deciphering failure of the switch name as ErrorValue.
const ColorDataSet* settingsDataSet(ZariRar::CameraType camera, double processingVersion);

}  // namespace ZariRarPrivate
