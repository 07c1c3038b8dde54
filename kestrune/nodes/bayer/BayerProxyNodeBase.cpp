/*
 * Declares the two "BayerProxy" parameters on the node's list and keeps `method` and `changed` in
 * step with them. Any accepted change to either parameter sets `changed`, so the node can tell
 * that a new setting arrived. A rejected value leaves both the method and the flag as they were.
 */
#include "nodes/bayer/BayerProxyNodeBase.h"

#include <boost/any.hpp>

#include "nodes/bayer/BayerMessages.h"

BayerProxyNodeBase::BayerProxyNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : nodeId(id),
      methodParameter(
          list, "Method", MessageTypeString, "NN",
          [this](const NamedValue& message, Node::MsgResult& result) {
              // The message value must hold a std::string; any other type makes any_cast throw.
              const std::string& text = boost::any_cast<const std::string&>(message.value);
              // Maps the three accepted names to 0, 1 and 2, and anything else to -1, e.g.
              // "filter" gives 2 and "Filter" gives -1.
              const int32_t number =
                  text == "NN" ? 0 : (text == "reduce" ? 1 : (text == "filter" ? 2 : -1));
              if (number < 0) {
                  return refuseMessage(nodeId, ErrorValue("invalid method '%s'", text.c_str()),
                                       result);
              }
              // Returning false for a repeated method leaves `changed` alone, so resending the
              // current value causes no new work.
              if (number == method) {
                  return false;
              }
              method = number;
              changed = true;
              return true;
          },
          true, {"NN", "reduce"}),
      // A factor below 1 has no output size and divides by zero.
      factor(list, "Factor", "2", [this](const int& value) {
          // An empty ErrorValue accepts the value; e.g. 0 is refused and 3 is accepted.
          return value < 1 ? messageRefusal(nodeId, ErrorValue("factor %d is below 1", value))
                           : ErrorValue();
      }) {
    // Registered after construction, because the callback reads `changed`, which must already
    // exist.
    factor.whenChanged([this] { changed = true; });
}
