#pragma once

#include <string>

#include "api/GraphFragments.h"
#include "api/ZariRarDecoderSettings.h"

namespace ZariRarPrivate {

// The graph editors of processing versions 1.0 (and every version other than
// 3.0 and 4.0), 3.0 and 4.0: join the fragments the settings call for, write
// the settings into the nodes' parameters and connections, and return the
// description printed compact. A failure is thrown as ZariRar::ErrorValue.
//
// cpuThreads is the handler's CPU thread count, threadingModel its threading
// model name (not written when empty), threadGroupId the text every node of
// the handler names its thread group by.
std::string parameteriseGraphV1(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId);
std::string parameteriseGraphV3(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId);
std::string parameteriseGraphV4(const GraphFragments& fragments,
                                const ZariRar::ZariRarDecoderSettings& settings, int cpuThreads,
                                const std::string& threadingModel,
                                const std::string& threadGroupId);

}  // namespace ZariRarPrivate
