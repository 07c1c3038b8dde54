/*
 * Sets up the pattern parameter through the shared Bayer handler, plus a thread-count parameter
 * whose validator refuses values below 1.
 */
#include "nodes/bayer/BayerPatternColorsNodeBase.h"

#include "nodes/bayer/BayerMessages.h"
#include "nodes/bayer/BayerPattern.h"

BayerPatternColorsNodeBase::BayerPatternColorsNodeBase(ParameterList& list,
                                                       const ElementIdHashedString& id)
    : nodeId(id),
      pattern("GRBG"),
      patternParameter(list, "pattern", MessageTypeString, "grbg",
                       patternHandler(nodeId, pattern, patternChanged), true,
                       offeredBayerPatterns()),
      numCpuThreads(list, "setNumCpuThreads", "1", [this](const int& threads) {
          return threads < 1
                     ? messageRefusal(nodeId, ErrorValue("number of threads cant be negative or 0"))
                     : ErrorValue();
      }) {}
