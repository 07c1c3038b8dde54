/*
 * Declares the five bayering parameters: pattern, gains and offsets. Both gains must pass
 * finiteValue, while the offsets are unchecked integers. Every accepted change to any of the five
 * sets `changed`.
 */
#include "nodes/bayer/BayeringNodeBase.h"

#include "nodes/bayer/BayerMessages.h"
#include "nodes/bayer/BayerPattern.h"

BayeringNodeBase::BayeringNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : nodeId(id),
      Pattern(list, "Pattern", "grbg", {}, offeredBayerPatterns()),
      redGreenGain(list, "R-G Gain", "1.0", finiteValue),
      redGreenOffset(list, "R-G Offset", "0"),
      blueGreenGain(list, "B-G Gain", "1.0", finiteValue),
      blueGreenOffset(list, "B-G Offset", "0") {
    // One loop attaches the same callback to all five parameters, so none can be left out.
    for (NodeParameterBase* parameter : std::initializer_list<NodeParameterBase*>{
             &Pattern, &redGreenGain, &redGreenOffset, &blueGreenGain, &blueGreenOffset}) {
        parameter->whenChanged([this] { changed = true; });
    }
}
