#include "nodes/viewer/ViewerPlugin.h"

#include <utility>

#include "nodes/viewer/ValueViewerCpuNodes.h"
#include "nodes/viewer/ViewerCpuNode.h"
#include "nodes/viewer/ViewerGpuNode.h"

namespace {

struct ViewerType {
    const char* name;
    uint32_t version[4];
};

const ViewerType kTypes[] = {
    {"Viewer", {1, 0, 0, 1}},
    {"ValueViewer", {1, 0, 1, 1}},
    {"ValueVectorViewer", {1, 0, 1, 2}},
    {"ValueDataViewer", {1, 0, 1, 1}},
};

const ViewerType* findType(const std::string& type) {
    for (const ViewerType& known : kTypes) {
        if (type == known.name) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<const char*> ViewerPlugin::getNodeTypes() const {
    std::vector<const char*> names;
    for (const ViewerType& known : kTypes) {
        names.push_back(known.name);
    }
    return names;
}

Node* ViewerPlugin::createGpuNode(const std::string& type, ElementIdHashedString id,
                                  vandor::GpuContext* context) const {
    return type == "Viewer" ? new ViewerGpuNode(id, context) : nullptr;
}

Node* ViewerPlugin::createCpuNode(const std::string& type, ElementIdHashedString id,
                                  Brovik::ImgAlignment alignment,
                                  Oxel::Memory::MemAllocator* allocator) const {
    if (type == "Viewer") {
        return new ViewerCpuNode(id, alignment, allocator);
    }
    if (type == "ValueViewer") {
        return new ValueViewerCpuNode(id);
    }
    if (type == "ValueVectorViewer") {
        return new ValueVectorViewerCpuNode<std::pair<double, double>>(id);
    }
    if (type == "ValueDataViewer") {
        return new ValueDataViewerCpuNode(id);
    }
    return nullptr;
}

bool ViewerPlugin::hasGpu(const std::string& type) const {
    return type == "Viewer";
}

bool ViewerPlugin::hasCpu(const std::string& type) const {
    return findType(type) != nullptr;
}

void ViewerPlugin::getParameters(const std::string&, MessageDeclarationMap&) const {}

const char* ViewerPlugin::getParameterDescription(const std::string&, const std::string&) const {
    return nullptr;
}

const char* ViewerPlugin::getParameterDefault(const std::string&, const std::string&) const {
    return nullptr;
}

void ViewerPlugin::getPortNames(const std::string& type, std::vector<std::string>& inNames,
                                std::vector<std::string>& outNames) const {
    if (findType(type) == nullptr) {
        return;
    }
    inNames.push_back("in");
    outNames.push_back("out");
}

void ViewerPlugin::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                              uint32_t& patch, uint32_t& build) const {
    const ViewerType* known = findType(type);
    major = known != nullptr ? known->version[0] : 0;
    minor = known != nullptr ? known->version[1] : 0;
    patch = known != nullptr ? known->version[2] : 0;
    build = known != nullptr ? known->version[3] : 0;
}

std::vector<std::string> ViewerPlugin::getDescription(const std::string&) const {
    return {"Viewer"};
}
