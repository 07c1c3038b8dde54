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

    // One text a choice message takes and the value it stands for.
    struct Choice {
        const char* text;
        int32_t value;
    };
    // The texts "sourceMode" takes: the image's own grade, or the header's.
    static std::vector<Choice> sourceModes() { return {{"Node", 0}, {"Header", 1}}; }

    // A message handled by `handler`, which answers whether anything changed;
    // `allowed` lists the texts it takes (empty: free).
    NodeParameterBase* declare(const char* name, uint32_t type,
                               NodeCustomParameter::Handler handler,
                               std::vector<std::string> allowed = {});
    // A text message that takes one of `choices`, which are its allowed values
    // in that order, and refuses any other as an unknown `what`; a change is
    // stored in `target` and sets `changed` when given.
    NodeParameterBase* declareChoice(const ElementIdHashedString& node, const char* name,
                                     const char* what, std::vector<Choice> choices, int32_t& target,
                                     bool* changed);
    // A double message that refuses values that are not finite; a change is
    // stored in `target` and sets `changed`.
    NodeParameterBase* declareFinite(const ElementIdHashedString& node, const char* name,
                                     double& target, bool& changed);

private:
    ParameterList& list_;
    const LookParameterTables::Table& table_;
    std::vector<std::unique_ptr<NodeParameterBase>> declared_;
};
