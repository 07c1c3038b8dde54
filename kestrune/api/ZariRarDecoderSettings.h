#pragma once

#include <cstdint>
#include <memory>

#include "api/RawImageMetadata.h"
#include "api/ZariRarErrorValue.h"
#include "core/Export.h"

namespace ZariRar {

enum ColorEncoding : int32_t { LogK = 0, Video = 1 };
enum ColorEncodingRange : int32_t { FullRange = 0, ExtendedRange = 1, LegalRange = 2 };
enum ColorSpace : int32_t {
    ITU709 = 0,
    CameraNative = 1,
    P3 = 2,
    ACES = 3,
    Film = 4,
    WideGamut = 5,
};
enum Illumination : int32_t { Planckian = 0 };
enum CameraType : int32_t { Q50 = 0, Q51 = 1, Torva = 2 };
enum DeBayeringMode : int32_t { Camera = 0, ZOK_1 = 1, TEST_1 = 2 };

// The names the settings printout uses; null for a value outside the enumeration.
KESTRUNE_API const char* printedName(ColorEncoding value);
KESTRUNE_API const char* printedName(ColorEncodingRange value);
KESTRUNE_API const char* printedName(ColorSpace value);
KESTRUNE_API const char* printedName(Illumination value);
KESTRUNE_API const char* printedName(CameraType value);
KESTRUNE_API const char* printedName(DeBayeringMode value);

// A 3x3 matrix, row by row.
struct KESTRUNE_API ColorMatrix {
    double m[9];
};

// How frames are developed. Setters store without range checks (only
// setProxyFactor refuses values); validate() decides what can be developed.
class KESTRUNE_API ZariRarDecoderSettings {
public:
    ZariRarDecoderSettings();
    ZariRarDecoderSettings(const ZariRarDecoderSettings& other);
    ZariRarDecoderSettings& operator=(const ZariRarDecoderSettings& other);
    virtual ~ZariRarDecoderSettings();

    bool operator==(const ZariRarDecoderSettings& other) const;
    bool operator!=(const ZariRarDecoderSettings& other) const { return !(*this == other); }

    void setColorEncoding(ColorEncoding value) { colorEncoding = value; }
    ColorEncoding getColorEncoding() const { return colorEncoding; }
    void setColorEncodingRange(ColorEncodingRange value) { colorEncodingRange = value; }
    ColorEncodingRange getColorEncodingRange() const { return colorEncodingRange; }
    void setColorSpace(ColorSpace value) { colorSpace = value; }
    ColorSpace getColorSpace() const { return colorSpace; }
    Illumination getIllumination() const { return illumination; }
    void setCameraType(CameraType value) { cameraType = value; }
    CameraType getCameraType() const { return cameraType; }
    void setDeBayeringMode(DeBayeringMode value) { deBayeringMode = value; }
    DeBayeringMode getDeBayeringMode() const { return deBayeringMode; }
    void setISO(int value) { exposureIndex = value; }
    int getISO() const { return exposureIndex; }

    // Crispness := sharpness times 100, truncated toward zero; a sharpness
    // beyond the int range (or NaN) saturates, so validate() refuses it.
    void setDownscaleSetting(double factor, double anamorph, double sharpness);
    void getDownscaleSetting(double& factor, double& anamorph, double& sharpness) const;
    void setDownsamplingSetting(double factor, double anamorph, int crispness);
    void getDownsamplingSetting(double& factor, double& anamorph, int& crispness) const;
    void setColorBlending(double value) { colorBlending = value; }
    double getColorBlending() const { return colorBlending; }

    void setBurntInWhiteBalance(double r, double g, double b);
    void getBurntInWhiteBalance(double& r, double& g, double& b) const;
    // With `derive`, also the colour temperature and tint of the gains.
    ErrorValue setWhiteBalance(double r, double g, double b, bool derive);
    void getWhiteBalance(double& r, double& g, double& b) const;
    // With `derive`, also the desired gains of the temperature and tint.
    ErrorValue setAdoptedWhite(Illumination illumination, double cct, double tint, bool derive);
    double getCorrelatedColorTemperature() const { return correlatedColorTemperature; }
    double getGreenMagentaTint() const { return greenMagentaTint; }

    // Stores 1.0, 3.0 or 4.0 (any value while the colour switch is on); never fails.
    ErrorValue setProcessingSettingsVersion(double version);
    double getProcessingSettingsVersion() const { return processingVersion; }
    void setProxyMode(bool on) { proxyMode = on; }
    bool getProxyMode() const { return proxyMode; }
    // Only 2 and 3 are stored.
    ErrorValue setProxyFactor(int factor);
    int getProxyFactor() const { return proxyFactor; }

    ErrorValue setPrinterLights(double r, double g, double b);
    void getPrinterLights(double& r, double& g, double& b) const;
    ErrorValue setCDLSlope(double r, double g, double b);
    void getCDLSlope(double& r, double& g, double& b) const;
    ErrorValue setCDLOffset(double r, double g, double b);
    void getCDLOffset(double& r, double& g, double& b) const;
    ErrorValue setCDLPower(double r, double g, double b);
    void getCDLPower(double& r, double& g, double& b) const;
    ErrorValue setCDLSaturationParameter(double value);
    double getCDLSaturationParameter() const { return cdlSaturation; }
    ErrorValue applyLook(bool on);
    bool isLookApplied() const { return lookApplied; }
    ErrorValue applyLookLUT(bool on);
    bool isLookLUTApplied() const { return lookLutApplied; }

    // From processing version 4.0 on: stores the path without reading it.
    ErrorValue setLookParameterFile(const char* path);
    // From processing version 4.0 on: stores the path and takes the look of the file.
    ErrorValue loadLookParameterFile(const char* path);
    const char* getLookParameterFile() const { return lookParameterFile.get(); }
    // depth times channels entries, channel 0 first; null without a LUT.
    const unsigned short* getLookLut() const { return lookLut.get(); }
    int getLookLutDepth() const { return lookLutDepth; }
    int getLookLutNoOfChannels() const { return lookLutChannels; }

    // The first rule the settings break, or no error.
    ErrorValue validate() const;
    ErrorValue getColorTemperatureRange(CameraType camera, double& min, double& max) const;
    ErrorValue getIsoRange(CameraType camera, int& min, int& max, double processingVersion) const;

    ErrorValue calcWhiteBalanceGainFactors(double& r, double& g, double& b, double cct,
                                           double tint) const;
    ErrorValue calcCCT(double& cct, double& tint, bool& outOfRange, double r, double g,
                       double b) const;
    // The camera type argument takes no part: the record's own camera and version choose.
    ErrorValue calcColorMatrixV1(ColorMatrix& m, double cct, CameraType camera,
                                 ColorSpace space) const;
    ErrorValue calcLogKMatrixV3(ColorMatrix& m, double cct) const;
    ErrorValue getColorSpaceMatrixV3(ColorMatrix& m, ColorSpace space) const;

    // The recording's settings from a frame header.
    ErrorValue setFromFileHeader(const RawImageMetadata& meta);
    // The settings on standard output, one line each.
    void printSettings() const;

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

private:
    KESTRUNE_HIDDEN void copyPlainFields(const ZariRarDecoderSettings& other);
    KESTRUNE_HIDDEN void setAnamorph(double value);
    KESTRUNE_HIDDEN void replaceLookLut(std::unique_ptr<unsigned short[]> lut, int depth,
                                        int channels);
    KESTRUNE_HIDDEN void storeLookParameterFile(const char* path);

    ColorEncoding colorEncoding;
    ColorEncodingRange colorEncodingRange;
    ColorSpace colorSpace;
    Illumination illumination;
    CameraType cameraType;
    DeBayeringMode deBayeringMode;
    int32_t exposureIndex;
    int32_t proxyFactor;
    int32_t crispness;
    double downscaleFactor;
    double anamorph;
    double colorBlending;
    double burntInWhiteBalance[3];
    double desiredWhiteBalance[3];
    double correlatedColorTemperature;
    double greenMagentaTint;
    double processingVersion;
    bool proxyMode;
    // anamorph is a header's recorded float, which a refusal prints as that float;
    // only that text depends on it, so equality leaves it out. It sits in the
    // padding after proxyMode: hosts built against the record keep its size.
    bool anamorphFromHeader;
    double printerLights[3];
    double cdlSlope[3];
    double cdlOffset[3];
    double cdlPower[3];
    double lumaWeights[3];
    double cdlSaturation;
    bool lookApplied;
    std::unique_ptr<char[]> lookParameterFile;
    bool lookLutApplied;
    std::unique_ptr<unsigned short[]> lookLut;
    int32_t lookLutDepth;
    int32_t lookLutChannels;
};

}  // namespace ZariRar
