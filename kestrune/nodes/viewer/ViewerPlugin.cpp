/*
 * Describes the four viewer node types to the plug-in framework through a constant table of
 * ViewerNodeType entries. Each entry holds a name, a four-part version and creator functions, and
 * answers every per-type query. getNodeTypes lists the names in table order. findType returns the
 * entry whose name matches exactly, or null. Only "Viewer" has a GPU creator. The others report no
 * GPU, and createGpuNode returns null for them.
 */
#include "nodes/viewer/ViewerPlugin.h"

#include <utility>

#include "nodes/viewer/ValueViewerCpuNodes.h"
#include "nodes/viewer/ViewerCpuNode.h"
#include "nodes/viewer/ViewerGpuNode.h"

namespace {

// One tap type: one image or value in at "in", handed on at "out".
class ViewerNodeType : public NodeInterface {
public:
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);

    // createGpu defaults to null. That makes hasGpu false and createGpuNode return null, so a type
    // can be listed with only its CPU creator.
    ViewerNodeType(const char* name, std::array<uint32_t, 4> version, CreateCpu createCpu,
                   CreateGpu createGpu = nullptr)
        : name_(name), version_(version), createCpu_(createCpu), createGpu_(createGpu) {}

    std::string getNodeType() const override { return name_; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return createGpu_ != nullptr; }
    // Every type has one in port "in" and one out port "out". The names are appended to the given
    // vectors, which are not cleared.
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override {
        inNames.push_back("in");
        outNames.push_back("out");
    }
    // No type declares parameters, so the map is left untouched.
    void getParameters(MessageDeclarationMap&) const override {}
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override {
        return createGpu_ != nullptr ? createGpu_(id, context) : nullptr;
    }
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override {
        // Alignment and allocator are passed through. The value viewers' creators ignore both.
        return createCpu_(id, alignment, allocator);
    }
    const char* getParameterDefault(const std::string&) const override { return nullptr; }
    std::vector<std::string> getAllowedValues(const std::string&) const override { return {}; }
    const char* getParameterDescription(const std::string&) const override { return nullptr; }
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = version_[0];
        minor = version_[1];
        patch = version_[2];
        build = version_[3];
    }
    std::vector<std::string> getDescription() const override { return {"Viewer"}; }
    bool canBeDisabled() const override { return false; }

    // Used by getNodeTypes and findType for listing and matching.
    const char* name() const { return name_; }

private:
    // Points at a string literal from the table, so it stays valid for the whole program.
    const char* name_;
    // Stored as {major, minor, patch, build}, the order in which getVersion writes it out.
    std::array<uint32_t, 4> version_;
    CreateCpu createCpu_;
    CreateGpu createGpu_;
};

// The entries' order is the order getNodeTypes reports. Each creator returns a new node that its
// caller owns.
const ViewerNodeType kTypes[] = {
    {"Viewer",
     {1, 0, 0, 1},
     [](ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
        Oxel::Memory::MemAllocator* allocator) -> Node* {
         // Alignment and allocator reach the image node, which produces an image.
         return new ViewerCpuNode(id, alignment, allocator);
     },
     [](ElementIdHashedString id, vandor::GpuContext* context) -> Node* {
         return new ViewerGpuNode(id, context);
     }},
    {"ValueViewer",
     {1, 0, 1, 1},
     [](ElementIdHashedString id, const Brovik::ImgAlignment&,
        Oxel::Memory::MemAllocator*) -> Node* { return new ValueViewerCpuNode(id); }},
    {"ValueVectorViewer",
     {1, 0, 1, 2},
     [](ElementIdHashedString id, const Brovik::ImgAlignment&, Oxel::Memory::MemAllocator*)
         -> Node* { return new ValueVectorViewerCpuNode<std::pair<double, double>>(id); }},
    {"ValueDataViewer",
     {1, 0, 1, 1},
     [](ElementIdHashedString id, const Brovik::ImgAlignment&,
        Oxel::Memory::MemAllocator*) -> Node* { return new ValueDataViewerCpuNode(id); }},
};

}  // namespace

// One name per table entry, e.g. four names for the four entries below.
std::vector<const char*> ViewerPlugin::getNodeTypes() const {
    std::vector<const char*> names;
    for (const ViewerNodeType& known : kTypes) {
        names.push_back(known.name());
    }
    return names;
}

// Matching is case-sensitive, so "viewer" finds nothing. The returned pointer refers to the static
// table and never dangles.
const NodeInterface* ViewerPlugin::findType(const std::string& type) const {
    for (const ViewerNodeType& known : kTypes) {
        if (type == known.name()) {
            return &known;
        }
    }
    return nullptr;
}
