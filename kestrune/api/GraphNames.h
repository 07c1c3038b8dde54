/*
 * Declares as extern constants the names and descriptors defined in GraphNames.cpp, so every
 * editor compares against one shared instance of each text.
 */
#pragma once

#include <string>

#include "framework/NodeMessage.h"

// Message and parameter names of the nodes the image handler addresses, built
// when the library is loaded. The editors compare parameter names with the
// same texts.
namespace ZariRarPrivate {
namespace GraphNames {

// editBayerColorBalance matches this as a param name and writes "true" only in proxy state 2.
extern const std::string msgDisable;

extern const std::string msgSetInputImage;
extern const std::string msgSetWidth;
extern const std::string msgSetHeight;
extern const std::string msgSetColorPlanes;

// Downscale node messages.
extern const std::string msgSetMethod;
extern const std::string msgSetSharpness;
extern const std::string msgSetWorkflow;
extern const std::string msgSetAspect;
extern const std::string msgSetCropmode;
extern const std::string msgSetAnamorph;
extern const std::string msgSetDownScale;
extern const std::string msgSetDirection;
extern const std::string msgSetFilterSize;
extern const std::string msgSetSharpnessLimit;
extern const std::string msgSetFilterOptMaxIterations;
// writeThreadingParam matches these three message names for every node edited through editNode,
// not only on the downscale node.
extern const std::string msgSetNumCpuThreads;
extern const std::string msgSetThreadingModel;
extern const std::string msgSetThreadingStrategy;
extern const std::string msgSetThreadingGroupId;

// Downscale node parameters.
extern const std::string paramMethod;
extern const std::string paramSharpness;
extern const std::string paramWorkflow;
extern const std::string paramAspect;
extern const std::string paramCropmode;
extern const std::string paramAnamorph;
extern const std::string paramDownscale;
extern const std::string paramDirection;
extern const std::string paramFilterSize;
extern const std::string paramSharpnessLimit;
extern const std::string paramFilterMaxIterations;
extern const std::string paramSetNumCpuThreads;
// editDownScale matches this name to choose between "planes" and "stripes" from the CPU thread
// count.
extern const std::string paramThreadingModel;
extern const std::string paramThreadingStrategy;
extern const std::string paramSetThreadingGroupId;

// Each descriptor pairs a name with MessageTypeString or MessageTypeInt and a default held as
// text.
extern const ParameterDescriptor descriptorPreset;
extern const ParameterDescriptor descriptorAsa;
extern const ParameterDescriptor descriptorNumCpuThreads;
extern const ParameterDescriptor descriptorThreadingModel;
extern const ParameterDescriptor descriptorThreadingGroupId;

// Resize node messages.
extern const std::string msgSetInputAOI;
extern const std::string msgSetOutputImgWidth;
extern const std::string msgSetOutputImgHeight;
extern const std::string msgSetScaleFractionNumerator;
extern const std::string msgSetScaleFractionDenominator;
extern const std::string msgSetScaleAnamorph;
extern const std::string msgSetFor83DownSampling;
extern const std::string msgSetMethodByName;

// Paste and overlay node messages.
extern const std::string msgSetXSize;
extern const std::string msgSetYSize;
extern const std::string msgSetXOffset;
extern const std::string msgSetYOffset;
extern const std::string msgSetBgColorRed;
extern const std::string msgSetBgColorGreen;
extern const std::string msgSetBgColorBlue;
extern const std::string msgSetBlendfactorAsPercent;
// The only message name here without a "set" prefix.
extern const std::string msgRendermode;

}  // namespace GraphNames
}  // namespace ZariRarPrivate
