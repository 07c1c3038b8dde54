/*
 * Builds the two parameters of the dead-pixel node. The pattern goes through the shared Bayer
 * pattern handler. The method arrives as a name and is stored as its Method number. The handlers
 * write method, pattern and patternChanged, which the processing node reads.
 */
#include "nodes/bayer/BayerDeadPixelNodeBase.h"

#include <boost/any.hpp>

#include <iterator>
#include <vector>

#include "nodes/bayer/BayerMessages.h"
#include "nodes/bayer/BayerPattern.h"

// The handler reads this list together with kNumbers, so entry i here must name the enum value at
// kNumbers[i]. The list is not in enum order.
const char* const BayerDeadPixelNodeBase::kMethodNames[7] = {
    "MarkDeadPixel",  "TorvaStatic", "TorvaStaticGradient", "TorvaStaticMeanGrad", "TorvaDynamic",
    "TorvaStaticExp", "Q51Static"};

// patternHandler keeps references to nodeId, pattern and patternChanged. These are declared before
// patternParameter, so they are already built when it takes them.
BayerDeadPixelNodeBase::BayerDeadPixelNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : pattern("GRBG"),
      nodeId(id),
      patternParameter(list, "pattern", MessageTypeString, "grbg",
                       patternHandler(nodeId, pattern, patternChanged), true,
                       offeredBayerPatterns()),
      methodParameter(
          list, "method", MessageTypeString, "TorvaStatic",
          [this](const NamedValue& message, Node::MsgResult& result) {
              const std::string& text = boost::any_cast<const std::string&>(message.value);
              static const int32_t kNumbers[7] = {MarkDeadPixel,
                                                  TorvaStatic,
                                                  TorvaStaticGradient,
                                                  TorvaStaticMeanGrad,
                                                  TorvaDynamic,
                                                  TorvaStaticExp,
                                                  Q51Static};
              for (int i = 0; i < 7; ++i) {
                  // The match is exact and case-sensitive. Sending the current method again
                  // answers false.
                  if (text == kMethodNames[i]) {
                      const bool changed = kNumbers[i] != method;
                      method = kNumbers[i];
                      return changed;
                  }
              }
              return refuseMessage(nodeId, ErrorValue("invalid method '%s'", text.c_str()), result);
          },
          true, std::vector<std::string>(std::begin(kMethodNames), std::end(kMethodNames))) {}
