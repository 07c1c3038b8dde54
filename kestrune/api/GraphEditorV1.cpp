// The graph editor of processing version 1.0; nodes are selected by type.

#include <tinyxml.h>

#include "api/ErrorConversion.h"
#include "api/GraphEditors.h"
#include "api/GraphNodeEdit.h"
#include "api/HiddenSwitches.h"

namespace ZariRarPrivate {

namespace {

using ZariRar::ZariRarDecoderSettings;

// Any camera other than Q50 and Q51 gets the Torva 1.0 data set; those two take the alternative
// set only above version 1.0 with the switch on.
const ColorDataSet* dataSetV1(const ZariRarDecoderSettings& settings) {
    const ZariRar::CameraType camera = settings.getCameraType();
    if (camera != ZariRar::Q50 && camera != ZariRar::Q51) {
        return &colorDataTorvaV1;
    }
    bool alternative = false;
    try {
        // The switch is read only when the version test passes, and its internal error is rethrown
        // as the exported type the editors promise.
        alternative = settings.getProcessingSettingsVersion() > 1.0 && colorAltSwitchOn();
    } catch (const ::ErrorValue& failure) {
        throw toExported(failure);
    }
    return alternative ? &colorDataQ50Q51Alt : &colorDataQ50Q51;
}

void editColorMatrixAdaptive(TiXmlElement* node, const GraphEditContext& context) {
    // Every parameter goes to the matrix writer with the context's camera matrix, and the parent
    // is left empty.
    editNode(node, context, "", [&](const std::string& name, ParamEdit& param) {
        return writeMatrixParam(name, param, context.cameraMatrix);
    });
}

// "Camera2VideoCurve" and "LogK".
void editCurve(TiXmlElement* node, const GraphEditContext& context) {
    const bool native = context.settings.getColorSpace() == ZariRar::CameraNative;
    // With camera-native colour the curve follows the debayering directly; otherwise it follows
    // the adaptive matrix.
    editNode(node, context, native ? "debayering" : "ColorMatrixAdaptive",
             [&](const std::string& name, ParamEdit& param) {
                 if (name == "Asa") {
                     param.setValue(numberText(context.settings.getISO(), 6, "Asa"), "double");
                 } else if (name == "preset") {
                     const bool torva = context.settings.getCameraType() == ZariRar::Torva;
                     // Every camera other than Torva gets the Q51 preset.
                     param.setValue(torva ? "Torva" : "Q51");
                 } else {
                     // Names other than these two are reported as not handled.
                     return false;
                 }
                 return true;
             });
}

// Encodings other than Video and LogK give an empty id.
std::string curveNodeId(const GraphEditContext& context) {
    switch (context.settings.getColorEncoding()) {
        case ZariRar::Video:
            return "Camera2VideoCurve";
        case ZariRar::LogK:
            return "LogK";
        default:
            return "";
    }
}

void editDownScaleV1(TiXmlElement* node, const GraphEditContext& context) {
    editDownScale(node, context, curveNodeId(context));
}

void editResampleByScaleV1(TiXmlElement* node, const GraphEditContext& context) {
    editProxyDownScale(node, context, curveNodeId(context));
}

}  // namespace

std::string parameteriseGraphV1(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId) {
    // Built once on the first call. The keys are node types, matching the "type" selector below,
    // and both curve types share one editor.
    static const std::vector<NodeHandlerEntry> handlers{
        {"BayerProxy", editBayerProxy},
        {"QLut12to16", editQLut},
        {"BayerColorBalance", editBayerColorBalance},
        {"debayering", editDebayering},
        {"ColorMatrixAdaptive", editColorMatrixAdaptive},
        {"Camera2VideoCurve", editCurve},
        {"LogK", editCurve},
        {"DownScale", editDownScaleV1},
        {"ResampleByScale", editResampleByScaleV1},
    };
    // Version 1 with the data set chosen above; dataSetV1 may throw before any node is edited.
    const GraphEditContext context(settings, 1, dataSetV1(settings), cpuThreads, threadingModel,
                                   threadGroupId);
    return runGraphEdit(fragments, fragmentsV1(settings), context, "type", handlers);
}

}  // namespace ZariRarPrivate
