/*
 * Defines the message and parameter name strings declared in GraphNames.h, along with five
 * parameter descriptors, each holding a name, a message type and a default value written as text.
 * All of them are namespace-scope objects with dynamic initialisation, so code that runs during
 * the static initialisation of another translation unit cannot rely on them already being built.
 * Some message and parameter names differ only in prefix or case, and each editor matches against
 * whichever form its graph text uses.
 */
#include "api/GraphNames.h"

namespace ZariRarPrivate {
namespace GraphNames {

const std::string msgDisable = "disable";

const std::string msgSetInputImage = "setInputImage";
const std::string msgSetWidth = "setWidth";
const std::string msgSetHeight = "setHeight";
const std::string msgSetColorPlanes = "setColorPlanes";

const std::string msgSetMethod = "setMethod";
const std::string msgSetSharpness = "setSharpness";
const std::string msgSetWorkflow = "setWorkflow";
const std::string msgSetAspect = "setAspect";
const std::string msgSetCropmode = "setCropmode";
const std::string msgSetAnamorph = "setAnamorph";
const std::string msgSetDownScale = "setDownScale";
const std::string msgSetDirection = "setDirection";
const std::string msgSetFilterSize = "setFilterSize";
const std::string msgSetSharpnessLimit = "setSharpnessLimit";
const std::string msgSetFilterOptMaxIterations = "setFilterOptMaxIterations";
const std::string msgSetNumCpuThreads = "setNumCpuThreads";
const std::string msgSetThreadingModel = "setThreadingModel";
const std::string msgSetThreadingStrategy = "setThreadingStrategy";
const std::string msgSetThreadingGroupId = "setThreadingGroupId";

const std::string paramMethod = "method";
const std::string paramSharpness = "sharpness";
const std::string paramWorkflow = "workflow";
const std::string paramAspect = "aspect";
const std::string paramCropmode = "cropmode";
const std::string paramAnamorph = "anamorph";
const std::string paramDownscale = "downscale";
const std::string paramDirection = "direction";
const std::string paramFilterSize = "filterSize";
const std::string paramSharpnessLimit = "sharpnessLimit";
const std::string paramFilterMaxIterations = "filterMaxIterations";
// Holds the same text as msgSetNumCpuThreads, so a param with that name matches either constant.
const std::string paramSetNumCpuThreads = "setNumCpuThreads";
// Starts with a capital letter, unlike msgSetThreadingModel, so only a param spelt exactly
// "ThreadingModel" matches it.
const std::string paramThreadingModel = "ThreadingModel";
const std::string paramThreadingStrategy = "ThreadingStrategy";
// Same text as msgSetThreadingGroupId, so writeThreadingParam's comparison also covers params
// named through this constant.
const std::string paramSetThreadingGroupId = "setThreadingGroupId";

// Default values are stored as text even for MessageTypeInt descriptors, so "400" and "1" have to
// be parsed by whoever reads them.
const ParameterDescriptor descriptorPreset("preset", MessageTypeString, "Torva");
const ParameterDescriptor descriptorAsa("Asa", MessageTypeInt, "400");
const ParameterDescriptor descriptorNumCpuThreads("setNumCpuThreads", MessageTypeInt, "1");
const ParameterDescriptor descriptorThreadingModel("setThreadingModel", MessageTypeString,
                                                   "default");
const ParameterDescriptor descriptorThreadingGroupId("setThreadingGroupId", MessageTypeString,
                                                     "default");

const std::string msgSetInputAOI = "setInputAOI";
const std::string msgSetOutputImgWidth = "setOutputImgWidth";
const std::string msgSetOutputImgHeight = "setOutputImgHeight";
const std::string msgSetScaleFractionNumerator = "setScaleFractionNumerator";
const std::string msgSetScaleFractionDenominator = "setScaleFractionDenominator";
const std::string msgSetScaleAnamorph = "setScaleAnamorph";
const std::string msgSetFor83DownSampling = "setFor83DownSampling";
const std::string msgSetMethodByName = "setMethodByName";

const std::string msgSetXSize = "setXSize";
const std::string msgSetYSize = "setYSize";
const std::string msgSetXOffset = "setXOffset";
const std::string msgSetYOffset = "setYOffset";
const std::string msgSetBgColorRed = "setBgColorRed";
const std::string msgSetBgColorGreen = "setBgColorGreen";
const std::string msgSetBgColorBlue = "setBgColorBlue";
const std::string msgSetBlendfactorAsPercent = "setBlendfactorAsPercent";
// Unlike the names around it, this message has no "set" prefix.
const std::string msgRendermode = "rendermode";

}  // namespace GraphNames
}  // namespace ZariRarPrivate
