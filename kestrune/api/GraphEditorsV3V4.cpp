// The graph editors of processing versions 3.0 (nodes selected by type) and
// 4.0 (nodes selected by id, with the look).

#include <tinyxml.h>

#include "api/GraphEditors.h"
#include "api/GraphNodeEdit.h"

namespace ZariRarPrivate {

namespace {

using ZariRar::ZariRarDecoderSettings;

bool isVideo(const GraphEditContext& context) {
    return context.settings.getColorEncoding() == ZariRar::Video;
}

bool hasOutputMatrix(const GraphEditContext& context) {
    const ZariRar::ColorSpace space = context.settings.getColorSpace();
    // Camera-native and wide-gamut output skip the output matrix, so editGamma links past it.
    return space != ZariRar::CameraNative && space != ZariRar::WideGamut;
}

// The parent of the output matrix: after the tone map for Video, straight
// after the downscaling for LogK.
std::string outputMatrixParent(const GraphEditContext& context) {
    switch (context.settings.getColorEncoding()) {
        case ZariRar::Video:
            return "ToneMapCurveV3";
        case ZariRar::LogK:
            return downscaleNodeId(context);
        default:
            // Other encodings give an empty parent.
            return "";
    }
}

ZariRar::ColorMatrix outputMatrix(const GraphEditContext& context) {
    // Starts as the identity and is handed to getColorSpaceMatrixV3 for the chosen colour space.
    ZariRar::ColorMatrix m{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
    static_cast<void>(context.settings.getColorSpaceMatrixV3(m, context.settings.getColorSpace()));
    return m;
}

void requireTorvaFamily(const ZariRarDecoderSettings& settings) {
    const ZariRar::CameraType camera = settings.getCameraType();
    // Q50 and Q51 are the only cameras refused, and the refusal comes before any context or
    // fragment work.
    if (camera == ZariRar::Q50 || camera == ZariRar::Q51) {
        throw ZariRar::ErrorValue(
            "Error parameterising internal image handler: Camera Q50/Q51 does not support this "
            "processing version");
    }
}

void editCameraMatrix(TiXmlElement* node, const GraphEditContext& context) {
    // Only exactly 3.0 writes the saturation thresholds; the 4.0 editor uses this function for
    // ColorMatrixV4 without them.
    const bool thresholds = context.settings.getProcessingSettingsVersion() == 3.0;
    editNode(node, context, "", [&](const std::string& name, ParamEdit& param) {
        if (thresholds && name == "setSaturationHighThreshold") {
            // Both thresholds are constants, independent of the settings.
            param.setValue(numberText(0.0468877, 6, name.c_str()), "double");
            return true;
        }
        if (thresholds && name == "setSaturationLowThreshold") {
            param.setValue(numberText(0.0052109, 6, name.c_str()), "double");
            return true;
        }
        // Every other name goes to the matrix writer with the camera matrix.
        return writeMatrixParam(name, param, context.cameraMatrix);
    });
}

void editOutputMatrixV3(TiXmlElement* node, const GraphEditContext& context) {
    // Computed once per node rather than once per parameter.
    const ZariRar::ColorMatrix m = outputMatrix(context);
    editNode(node, context, outputMatrixParent(context),
             [&](const std::string& name, ParamEdit& param) {
                 // The output matrix goes out through the same writer as the camera matrix, under
                 // the parent outputMatrixParent picks.
                 return writeMatrixParam(name, param, m);
             });
}

void editSaturationMatrix(TiXmlElement* node, const GraphEditContext& context) {
    const ZariRar::ColorMatrix m = outputMatrix(context);
    // Without the look the saturation factor is 1.0; it is written with 14 digits where the other
    // numbers use 6.
    const double saturation =
        context.settings.isLookApplied() ? context.settings.getCDLSaturationParameter() : 1.0;
    editNode(node, context, outputMatrixParent(context),
             [&](const std::string& name, ParamEdit& param) {
                 // setSaturationFactor is tested before the matrix names, so it never reaches the
                 // matrix writer.
                 if (name == "setSaturationFactor") {
                     param.setValue(numberText(saturation, 14, name.c_str()), "double");
                     return true;
                 }
                 return writeMatrixParam(name, param, m);
             });
}

void editLogKv3(TiXmlElement* node, const GraphEditContext& context) {
    std::string parent;
    // Camera-native output reads from the debayering in both versions; otherwise 4.0 follows
    // ColorMatrixV4 and 3.0 leaves the parent empty.
    if (context.settings.getColorSpace() == ZariRar::CameraNative) {
        parent = "debayering";
    } else if (context.version == 4) {
        parent = "ColorMatrixV4";
    }
    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        if (name == "Asa") {
            param.setValue(numberText(context.settings.getISO(), 6, "Asa"), "double");
        } else if (name == "preset") {
            // Only the Torva preset is written here, since requireTorvaFamily has already refused
            // Q50 and Q51.
            param.setValue("Torva");
        } else {
            return false;
        }
        return true;
    });
}

// Both downscale editors of 3.0 and 4.0 pass LogKv3, where the 1.0 editor passes the curve node of
// the encoding.
void editDownScaleV3(TiXmlElement* node, const GraphEditContext& context) {
    editDownScale(node, context, "LogKv3");
}

void editProxyDownScaleV3(TiXmlElement* node, const GraphEditContext& context) {
    editProxyDownScale(node, context, "LogKv3");
}

bool customLookLut(const ZariRarDecoderSettings& settings) {
    // All five conditions must hold, including a nonzero depth, a nonzero channel count and a
    // non-null table.
    return settings.isLookApplied() && settings.isLookLUTApplied() &&
           settings.getLookLutDepth() != 0 && settings.getLookLutNoOfChannels() != 0 &&
           settings.getLookLut() != nullptr;
}

void editToneMap(TiXmlElement* node, const GraphEditContext& context) {
    std::string parent = downscaleNodeId(context);
    // With the look in 4.0 the tone map follows the printer lights instead of the downscale node.
    if (context.version == 4 && context.settings.isLookApplied()) {
        parent = "PrinterLights";
    }
    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        if (name == "preset") {
            param.setValue("Torva");
        } else if (name == "Asa") {
            // ISO is written as an int here but as a double for LogK.
            param.setValue(integerText(context.settings.getISO()), "int");
        } else if (context.version == 4 && name == "toneMapping") {
            // Look is chosen only when customLookLut holds; otherwise Camera.
            param.setValue(customLookLut(context.settings) ? "Look" : "Camera", "string");
        } else {
            return false;
        }
        return true;
    });
}

void editGamma(TiXmlElement* node, const GraphEditContext& context) {
    std::string parent;
    if (hasOutputMatrix(context)) {
        // An output matrix wins, then Video's tone map, then LogK's downscale node; 4.0 reads from
        // the saturation matrix and 3.0 from ColorMatrixV3.
        parent = context.version == 4 ? "SaturationMatrix" : "ColorMatrixV3";
    } else if (isVideo(context)) {
        parent = "ToneMapCurveV3";
    } else if (context.settings.getColorEncoding() == ZariRar::LogK) {
        parent = downscaleNodeId(context);
    }
    editNode(node, context, parent, [&](const std::string& name, ParamEdit& param) {
        if (name != "colorSpace") {
            return false;
        }
        switch (context.settings.getColorSpace()) {
            case ZariRar::ITU709:
                param.setValue("ITU709");
                break;
            case ZariRar::P3:
                param.setValue("P3");
                break;
            // Other colour spaces leave the value as it is but still count the parameter as
            // handled.
            default:
                break;
        }
        return true;
    });
}

void editPrinterLights(TiXmlElement* node, const GraphEditContext& context) {
    double lights[3];
    // The three lights are read once and shared by all four parameter names.
    context.settings.getPrinterLights(lights[0], lights[1], lights[2]);
    static const char* const kChannels[] = {"setPrinterPointsRed", "setPrinterPointsGreen",
                                            "setPrinterPointsBlue"};
    editNode(node, context, downscaleNodeId(context),
             [&](const std::string& name, ParamEdit& param) {
                 // The three per-channel names are tried first; the triplet joins all three,
                 // separated by spaces.
                 for (int c = 0; c < 3; ++c) {
                     if (name == kChannels[c]) {
                         param.setValue(numberText(lights[c], 6, kChannels[c]));
                         return true;
                     }
                 }
                 if (name != "setPrinterPointsTriplet") {
                     return false;
                 }
                 param.setValue(numberText(lights[0], 6, name.c_str()) + " " +
                                numberText(lights[1], 6, name.c_str()) + " " +
                                numberText(lights[2], 6, name.c_str()));
                 return true;
             });
}

void editColorDecisionList(TiXmlElement* node, const GraphEditContext& context) {
    double slope[3];
    double offset[3];
    double power[3];
    // Slope, offset and power are read once per node, one value per channel.
    context.settings.getCDLSlope(slope[0], slope[1], slope[2]);
    context.settings.getCDLOffset(offset[0], offset[1], offset[2]);
    context.settings.getCDLPower(power[0], power[1], power[2]);
    struct Row {
        const char* name;
        double value;
    };
    const Row rows[] = {
        {"redSlope", slope[0]},
        {"greenSlope", slope[1]},
        {"blueSlope", slope[2]},
        {"redOffset", offset[0]},
        {"greenOffset", offset[1]},
        {"blueOffset", offset[2]},
        {"redPower", power[0]},
        {"greenPower", power[1]},
        {"bluePower", power[2]},
        // The saturation of the look goes to the saturation matrix.
        {"saturationParameter", 1.0},
    };
    // The parent stays empty, and names not in rows are reported as not handled.
    editNode(node, context, "", [&](const std::string& name, ParamEdit& param) {
        for (const Row& row : rows) {
            if (name == row.name) {
                param.setValue(numberText(row.value, 6, row.name));
                return true;
            }
        }
        return false;
    });
}

}  // namespace

std::string parameteriseGraphV3(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId) {
    // Keyed by node type for 3.0: ColorMatrixAdaptive takes the camera matrix and ColorMatrix the
    // output matrix.
    static const std::vector<NodeHandlerEntry> handlers{
        {"BayerProxy", editBayerProxy},
        {"QLut12to16", editQLut},
        {"BayerColorBalance", editBayerColorBalance},
        {"debayering", editDebayering},
        {"ColorMatrixAdaptive", editCameraMatrix},
        {"ColorMatrix", editOutputMatrixV3},
        {"LogKv3", editLogKv3},
        {"DownScale", editDownScaleV3},
        {"ResampleByScale", editProxyDownScaleV3},
        {"ToneMapCurveV3", editToneMap},
        {"GammaCurveV3", editGamma},
    };
    requireTorvaFamily(settings);
    // Both versions share the Torva 3.0 data set; the version number separates their behaviour
    // inside the editors.
    const GraphEditContext context(settings, 3, &colorDataTorvaV3, cpuThreads, threadingModel,
                                   threadGroupId);
    // The settings choose the fragments, and nodes are matched to handlers by their type
    // attribute.
    return runGraphEdit(fragments, fragmentsV3(settings), context, "type", handlers);
}

std::string parameteriseGraphV4(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId) {
    // Keyed by node id for 4.0, so DownScaleProxy replaces ResampleByScale, ColorMatrixV4 takes
    // the camera matrix, and the look nodes are added.
    static const std::vector<NodeHandlerEntry> handlers{
        {"BayerProxy", editBayerProxy},
        {"QLut12to16", editQLut},
        {"BayerColorBalance", editBayerColorBalance},
        {"debayering", editDebayering},
        {"ColorMatrixV4", editCameraMatrix},
        {"SaturationMatrix", editSaturationMatrix},
        {"LogKv3", editLogKv3},
        {"DownScale", editDownScaleV3},
        {"DownScaleProxy", editProxyDownScaleV3},
        {"ToneMapCurveV3", editToneMap},
        {"GammaCurveV3", editGamma},
        {"PrinterLights", editPrinterLights},
        {"ColorDecisionList", editColorDecisionList},
    };
    // Same refusal as for 3.0, made before the context is built.
    requireTorvaFamily(settings);
    const GraphEditContext context(settings, 4, &colorDataTorvaV3, cpuThreads, threadingModel,
                                   threadGroupId);
    // "id" selects nodes by their id attribute, matching the keys above.
    return runGraphEdit(fragments, fragmentsV4(settings), context, "id", handlers);
}

}  // namespace ZariRarPrivate
