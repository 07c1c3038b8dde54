/*
 * Helpers for graph descriptions: a table of the parameter type names a description may use, and a
 * lookup of a node by its instance name.
 */
#include "graph/GraphRecords.h"

std::map<std::string, uint32_t> parameterTypeTable() {
    // The keys come from messageTypeName, and exactly these five type codes are accepted.
    return {{messageTypeName(MessageTypeInt), MessageTypeInt},
            {messageTypeName(MessageTypeDouble), MessageTypeDouble},
            {messageTypeName(MessageTypeBool), MessageTypeBool},
            {messageTypeName(MessageTypeString), MessageTypeString},
            {messageTypeName(MessageTypeLumalu), MessageTypeLumalu}};
}

std::pair<ElementIdHashedString, bool> findNodeIdByName(const NodeMap& nodes,
                                                        const std::string& name) {
    // This is a linear scan in the map's hash order, so when instance names repeat, the node first
    // in hash order is returned.
    for (const auto& entry : nodes) {
        if (entry.first.getInstanceName() == name) {
            return {entry.first, true};
        }
    }
    return {ElementIdHashedString(), false};
}
