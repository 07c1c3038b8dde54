#include "nodes/look/LookCustomParameters.h"

#include <cmath>
#include <utility>

#include <boost/any.hpp>

NodeParameterBase* LookCustomParameters::declare(const char* name, uint32_t type,
                                                 NodeCustomParameter::Handler handler,
                                                 std::vector<std::string> allowed) {
    declared_.push_back(std::make_unique<NodeCustomParameter>(
        list_, name, type, LookParameterTables::defaultText(table_, name), std::move(handler), true,
        std::move(allowed)));
    return declared_.back().get();
}

NodeParameterBase* LookCustomParameters::declareFinite(const ElementIdHashedString& node,
                                                       const char* name, double& target,
                                                       bool& changed) {
    return declare(name, MessageTypeDouble,
                   [&node, &target, &changed](const NamedValue& message, Node::MsgResult& result) {
                       const double value = boost::any_cast<double>(message.value);
                       if (!std::isfinite(value)) {
                           result.setError(
                               Node::Failed,
                               "%s: cannot process message: %s needs a finite value, not %f",
                               node.toString().c_str(), message.name.c_str(), value);
                           return false;
                       }
                       if (value == target) {
                           return false;
                       }
                       target = value;
                       changed = true;
                       return true;
                   });
}
