/*
 * Builds parameter tables from a node's declarations and answers node-type queries from such a
 * table, a version, port names and maker functions. declaredRows turns a ParameterList into rows,
 * and freshNodeRows gets that list by making a throwaway node. DeclaredNodeType serves defaults
 * and allowed values by searching its rows. DeclaredTypesPlugin keeps types in the order they were
 * added; it owns those given by addType and only points at those given by addLastingType.
 */
#include "framework/DeclaredNodeType.h"

#include <memory>
#include <utility>

#include "framework/NodeImgProc.h"

std::vector<DeclaredParameterRow> declaredRows(
    const ParameterList& parameters, const std::function<bool(const NodeParameterBase&)>& lists) {
    // Rows follow the order of parameters.all(); with no filter, every parameter is kept.
    std::vector<DeclaredParameterRow> rows;
    for (const NodeParameterBase* parameter : parameters.all()) {
        if (!lists || lists(*parameter)) {
            rows.push_back({parameter->parameterName(), parameter->name(), parameter->type(),
                            parameter->reportedDefault(), parameter->allowedValues()});
        }
    }
    return rows;
}

std::vector<DeclaredParameterRow> freshNodeRows(
    const char* type, DeclaredNodeType::CreateCpu createCpu,
    const std::function<bool(const NodeParameterBase&)>& lists) {
    // The node is made with a default alignment and a null allocator, and it is deleted when this
    // returns; the reference dynamic_cast throws std::bad_cast if the maker does not build a
    // NodeImgProc.
    const std::unique_ptr<Node> fresh(
        createCpu(ElementIdHashedString(type, "prototype"), Brovik::ImgAlignment(), nullptr));
    return declaredRows(dynamic_cast<const NodeImgProc&>(*fresh).parameters, lists);
}

DeclaredNodeType::DeclaredNodeType(std::string type, NodeVersion version,
                                   std::vector<DeclaredParameterRow> rows, CreateCpu createCpu,
                                   CreateGpu createGpu, bool canDisable)
    : DeclaredNodeType(std::move(type), version, std::move(rows), createCpu, createGpu, canDisable,
                       Ports()) {}

DeclaredNodeType::DeclaredNodeType(std::string type, NodeVersion version,
                                   std::vector<DeclaredParameterRow> rows, CreateCpu createCpu,
                                   CreateGpu createGpu, bool canDisable, Ports ports)
    : type_(std::move(type)),
      version_(version),
      rows_(std::move(rows)),
      createCpu_(createCpu),
      createGpu_(createGpu),
      canDisable_(canDisable),
      ports_(std::move(ports)) {}

void DeclaredNodeType::getPortNames(std::vector<std::string>& inNames,
                                    std::vector<std::string>& outNames) const {
    // Appends to whatever the caller's vectors already hold.
    inNames.insert(inNames.end(), ports_.in.begin(), ports_.in.end());
    outNames.insert(outNames.end(), ports_.out.begin(), ports_.out.end());
}

void DeclaredNodeType::getParameters(MessageDeclarationMap& out) const {
    for (const DeclaredParameterRow& row : rows_) {
        // When a parameter name repeats, the later row replaces the earlier one.
        out[row.parameter] = MessageDeclaration(row.message, row.type);
    }
}

Node* DeclaredNodeType::createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const {
    // A type without a GPU maker yields null, which matches hasGpu.
    return createGpu_ != nullptr ? createGpu_(id, context) : nullptr;
}

Node* DeclaredNodeType::createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                                      Oxel::Memory::MemAllocator* allocator) const {
    return createCpu_(id, alignment, allocator);
}

const DeclaredParameterRow* DeclaredNodeType::find(const std::string& param) const {
    for (const DeclaredParameterRow& row : rows_) {
        // Linear search; when a parameter name repeats, the first row is found, unlike
        // getParameters, where the last one wins.
        if (row.parameter == param) {
            return &row;
        }
    }
    return nullptr;
}

const char* DeclaredNodeType::getParameterDefault(const std::string& param) const {
    const DeclaredParameterRow* row = find(param);
    // The pointer is into the row's string and stays valid while this type and its rows live; it
    // is null when the parameter or its default is absent.
    return row != nullptr && row->defaultText ? row->defaultText->c_str() : nullptr;
}

std::vector<std::string> DeclaredNodeType::getAllowedValues(const std::string& param) const {
    const DeclaredParameterRow* row = find(param);
    return row != nullptr ? row->allowed : std::vector<std::string>();
}

const char* DeclaredNodeType::getParameterDescription(const std::string&) const {
    return nullptr;
}

void DeclaredNodeType::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                                  uint32_t& build) const {
    major = version_[0];
    minor = version_[1];
    patch = version_[2];
    build = version_[3];
}

std::vector<const char*> DeclaredTypesPlugin::getNodeTypes() const {
    std::vector<const char*> names;
    for (const DeclaredNodeType* type : types_) {
        // The pointers are into each type's name and stay valid only while the types live.
        names.push_back(type->name().c_str());
    }
    return names;
}

void DeclaredTypesPlugin::addType(std::unique_ptr<DeclaredNodeType> type) {
    // The pointer is taken before the move; moving the unique_ptr does not move the object, so the
    // pointer stays valid.
    types_.push_back(type.get());
    owned_.push_back(std::move(type));
}

void DeclaredTypesPlugin::addLastingType(const DeclaredNodeType& type) {
    // Only a pointer is kept, so the caller must keep the type alive as long as the plug-in.
    types_.push_back(&type);
}

const NodeInterface* DeclaredTypesPlugin::findType(const std::string& type) const {
    for (const DeclaredNodeType* known : types_) {
        // When two types share a name, the one added first wins.
        if (known->name() == type) {
            return known;
        }
    }
    return nullptr;
}
