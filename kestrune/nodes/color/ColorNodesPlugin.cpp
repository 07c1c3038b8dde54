/*
 * Registers the colour node types of the "Colors" group from one static table that pairs each type
 * name and version with a factory for its CPU node and, except for "VideoCurve", its GPU node.
 * Each ColorNodeType gets its parameter rows from freshNodeRows, given the type name, the CPU
 * factory and an optional predicate that picks which parameters to list. The plug-in constructor
 * walks that table and hands every entry to addLastingType. Only "ColorOffset" answers a parameter
 * description.
 */
#include "nodes/color/ColorNodesPlugin.h"

#include "nodes/color/ColorAdjustmentCpuNodes.h"
#include "nodes/color/ColorAdjustmentGpuNodes.h"
#include "nodes/color/ColorBalanceCpuNodes.h"
#include "nodes/color/ColorBalanceGpuNodes.h"
#include "nodes/color/ColorMatrixCpuNodes.h"
#include "nodes/color/ColorMatrixGpuNodes.h"

// Returned as the single description entry by getDescription, whatever type name is asked for.
const char* const ColorNodesPlugin::kGroupName = "Colors";

namespace {

// "ColorOffset" lists the one offset for all three channels, "ColorOffsetRGB"
// the three others, though both make the same node.
bool reportsAllOffsets(const NodeParameterBase& parameter) {
    // A parameter is listed for "ColorOffset" only if its name equals the node's all-offsets
    // message.
    return parameter.name() == ColorOffsetNodeBase::kAllOffsetsMessage;
}
bool reportsChannelOffsets(const NodeParameterBase& parameter) {
    // The exact complement of reportsAllOffsets, so "ColorOffset" and "ColorOffsetRGB" split the
    // node's parameters between them and never list the same one.
    return !reportsAllOffsets(parameter);
}

const char* const kOffsetDescription = "Offset added to red, green and blue. Can be negative.";

}  // namespace

const std::vector<ColorNodeType>& ColorNodesPlugin::nodeTypes() {
    // A function-local static: built on the first call and returned by reference after that, so
    // the entry order is the order of registration. An entry without a fifth value gets a null
    // Reports and lists every parameter.
    static const std::vector<ColorNodeType> types{
        {"Brightness",
         {1, 0, 0, 4},
         createDeclaredCpuNode<BrightnessCpuNode>,
         createDeclaredGpuNode<BrightnessGpuNode>},
        {"Saturation",
         {1, 0, 0, 2},
         createDeclaredCpuNode<SaturationCpuNode>,
         createDeclaredGpuNode<SaturationGpuNode>},
        {"Monochrome",
         {1, 0, 0, 2},
         createDeclaredCpuNode<MonochromeCpuNode>,
         createDeclaredGpuNode<MonochromeGpuNode>},
        {"ColorBalance",
         {1, 0, 0, 4},
         createDeclaredCpuNode<ColorBalanceCpuNode>,
         createDeclaredGpuNode<ColorBalanceGpuNode>},
        {"ColorTemperature",
         {1, 0, 0, 2},
         createDeclaredCpuNode<ColorTemperatureCpuNode>,
         createDeclaredGpuNode<ColorTemperatureGpuNode>},
        {"ColorOffset",
         {1, 0, 0, 3},
         createDeclaredCpuNode<ColorOffsetCpuNode>,
         createDeclaredGpuNode<ColorOffsetGpuNode>,
         reportsAllOffsets},
        {"ColorOffsetRGB",
         {1, 0, 0, 3},
         createDeclaredCpuNode<ColorOffsetCpuNode>,
         createDeclaredGpuNode<ColorOffsetGpuNode>,
         reportsChannelOffsets},
        {"Gamma",
         {1, 0, 0, 2},
         createDeclaredCpuNode<GammaCpuNode>,
         createDeclaredGpuNode<GammaGpuNode>},
        {"Gain",
         {1, 0, 0, 3},
         createDeclaredCpuNode<GainCpuNode>,
         createDeclaredGpuNode<GainGpuNode>},
        {"VideoCurve", {1, 0, 0, 1}, createDeclaredCpuNode<VideoCurveCpuNode>, nullptr},
        {"ColorMatrix",
         {1, 0, 0, 8},
         createDeclaredCpuNode<ColorMatrixCpuNode>,
         createDeclaredGpuNode<ColorMatrixGpuNode>},
        {"ColorMatrixAdaptive",
         {1, 0, 0, 9},
         createDeclaredCpuNode<AdaptiveColorMatrixCpuNode>,
         createDeclaredGpuNode<AdaptiveColorMatrixGpuNode>},
        {"ColorMatrixAdaptiveGainOffs",
         {1, 0, 0, 4},
         createDeclaredCpuNode<AdaptiveColorMatrixGainOffsCpuNode>,
         createDeclaredGpuNode<AdaptiveColorMatrixGainOffsGpuNode>},
        {"HighlightDesaturation",
         {1, 0, 0, 3},
         createDeclaredCpuNode<HighlightDesaturationCpuNode>,
         createDeclaredGpuNode<HighlightDesaturationGpuNode>},
        {"BayerColorBalance",
         {1, 0, 0, 3},
         createDeclaredCpuNode<BayerColorBalanceCpuNode>,
         createDeclaredGpuNode<BayerColorBalanceGpuNode>},
        {"SaturationMatrix",
         {1, 0, 0, 1},
         createDeclaredCpuNode<SaturationColorMatrixCpuNode>,
         createDeclaredGpuNode<SaturationColorMatrixGpuNode>},
    };
    return types;
}

// The rows are computed from the name, the CPU factory and the predicate before the base is built;
// a null predicate keeps every parameter.
ColorNodeType::ColorNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu,
                             CreateGpu gpu, Reports reported)
    : DeclaredNodeType(typeName, typeVersion, freshNodeRows(typeName, cpu, reported), cpu, gpu,
                       true) {}

const char* ColorNodeType::getParameterDescription(const std::string& param) const {
    // Both the type name and the parameter must match. "ColorOffsetRGB" asking for "offset" gets
    // null, even though it makes the same node.
    return name() == "ColorOffset" && param == "offset" ? kOffsetDescription : nullptr;
}

// The types are made once per process: reading their rows makes a node of each.
ColorNodesPlugin::ColorNodesPlugin() {
    // The table is built here if nodeTypes() has not been called yet, and each entry is registered
    // in table order.
    for (const ColorNodeType& type : nodeTypes()) {
        addLastingType(type);
    }
}
