#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "framework/NodeParameter.h"
#include "nodes/look/LookParameterTables.h"

// The messages a look parameter base handles itself, declared on the node's
// parameter list with the defaults of the base's table and owned here; the
// base answers them too (ColorParameterBase::answers).
class LookCustomParameters {
public:
    LookCustomParameters(ParameterList& list, const LookParameterTables::Table& table)
        : list_(list), table_(table) {}

    // The texts "sourceMode" takes.
    static std::vector<std::string> sourceModes() { return {"Node", "Header"}; }

    // A message handled by `handler`, which answers whether anything changed;
    // `allowed` lists the texts it takes (empty: free).
    NodeParameterBase* declare(const char* name, uint32_t type,
                               NodeCustomParameter::Handler handler,
                               std::vector<std::string> allowed = {});
    // A double message that refuses values that are not finite; a change is
    // stored in `target` and sets `changed`.
    NodeParameterBase* declareFinite(const ElementIdHashedString& node, const char* name,
                                     double& target, bool& changed);

private:
    ParameterList& list_;
    const LookParameterTables::Table& table_;
    std::vector<std::unique_ptr<NodeParameterBase>> declared_;
};
