/*
 * Answers node-type queries from a name-keyed parameter map. The constructors and addParameter
 * fill the map. The parameter queries read it. The other queries return null, empty lists or zero
 * versions.
 */
#include "framework/NodeInterface.h"

NodeInterfaceConfigured::NodeInterfaceConfigured(std::initializer_list<NodeMessage> table) {
    for (const NodeMessage& parameter : table) {
        addParameter(parameter);
    }
}

NodeInterfaceConfigured::NodeInterfaceConfigured(const std::vector<NodeMessage>& table) {
    for (const NodeMessage& parameter : table) {
        addParameter(parameter);
    }
}

void NodeInterfaceConfigured::addParameter(const NodeMessage& parameter) {
    // A repeated name replaces the earlier entry, so {"gain",…,"1"} then {"gain",…,"2"} keeps "2".
    parameters[parameter.name] = parameter;
}

void NodeInterfaceConfigured::getPortNames(std::vector<std::string>&,
                                           std::vector<std::string>&) const {}

void NodeInterfaceConfigured::getParameters(MessageDeclarationMap& out) const {
    for (const auto& entry : parameters) {
        // Only name and type are declared here; the default text is served separately by
        // getParameterDefault.
        out[entry.first] = MessageDeclaration(entry.second.name, entry.second.type);
    }
}

Node* NodeInterfaceConfigured::createGpuNode(ElementIdHashedString, vandor::GpuContext*) const {
    // A configured interface creates no nodes; callers receive null.
    return nullptr;
}

Node* NodeInterfaceConfigured::createCpuNode(ElementIdHashedString, Brovik::ImgAlignment,
                                             Oxel::Memory::MemAllocator*) const {
    return nullptr;
}

const char* NodeInterfaceConfigured::getParameterDefault(const std::string& param) const {
    const auto found = parameters.find(param);
    // A custom-typed entry yields null even if it has default text.
    if (found == parameters.end() || found->second.type == MessageTypeCustom) {
        return nullptr;
    }
    // Points into the map's string, so it is valid only while that entry is neither replaced nor
    // erased.
    return found->second.text.c_str();
}

std::vector<std::string> NodeInterfaceConfigured::getAllowedValues(const std::string&) const {
    return {};
}

const char* NodeInterfaceConfigured::getParameterDescription(const std::string&) const {
    return nullptr;
}

void NodeInterfaceConfigured::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                                         uint32_t& build) const {
    // All four outputs are overwritten with zero.
    major = minor = patch = build = 0;
}

std::vector<std::string> NodeInterfaceConfigured::getDescription() const {
    return {};
}
