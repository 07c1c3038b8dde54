/*
 * Supplies fixture plug-ins, nodes and a graph editor for image-handler tests, all of which report
 * into one process-wide HandlerFixtureRecord. fixtureResources puts them into the production
 * plug-in rows by position, together with sealed fixture fragments and the fixture editor.
 * ScopedFixtureResources installs that set and restores the previous one when it ends. During a
 * decode, the image input node wraps the host's samples as one plane. Pass nodes show that plane
 * as three channels, and the copying DownScale node writes three planes of its own. Tests call
 * reset() between runs and read the counters afterwards.
 */
#include "api/tests/support/HandlerFixtures.h"

#include <cstring>
#include <memory>
#include <utility>

#include "core/CryptKey.h"
#include "core/KeyStore.h"
#include "core/ResourceCipher.h"
#include "framework/MessageAnswer.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"

namespace kestrune_test {

void HandlerFixtureRecord::reset() {
    // Clears every counter and recorded string under the mutex and drops any copyFailure hook, so
    // one test's results do not carry into the next.
    std::lock_guard<std::mutex> hold(mutex);
    nodesBuilt = 0;
    inputRuns = 0;
    editorCalls = 0;
    tableDumps = 0;
    lastDumpPrefix.clear();
    lastGroupId.clear();
    lastThreadingModel.clear();
    lastThreads = 0;
    lastFragments.clear();
    editorFailure.clear();
    editorMark.clear();
    copyFailure = nullptr;
}

HandlerFixtureRecord& handlerFixtureRecord() {
    // One record for the whole process, made on first use.
    static HandlerFixtureRecord record;
    return record;
}

namespace {

// Nodes the plug-ins build to read their declarations are not counted.
void countBuilt(const ElementIdHashedString& id) {
    if (id.getInstanceName() != "prototype") {
        ++handlerFixtureRecord().nodesBuilt;
    }
}

class FixtureDecoderPlugin : public NodePluginInterfaceConfigured {
public:
    // Each type name in passTypes becomes a FixturePassNode interface, and imageInput adds
    // ImageInput. With neither, the plug-in offers no node type at all.
    FixtureDecoderPlugin(bool imageInput, const std::vector<const char*>& passTypes) {
        name = "Decoder fixtures";
        const NodeVersion version{1, 0, 0, 0};
        if (imageInput) {
            addNodeInterface(
                std::make_unique<NodeTypeInterface<FixtureImageInputNode>>("ImageInput", version));
        }
        for (const char* type : passTypes) {
            addNodeInterface(std::make_unique<NodeTypeInterface<FixturePassNode>>(type, version));
        }
    }
    int getFeatureLevel() const override { return 7; }
};

// Offers "LogKv3" and takes "TableLuts" as the curve plug-in does.
class FixtureCurvePlugin : public FixtureDecoderPlugin {
public:
    FixtureCurvePlugin() : FixtureDecoderPlugin(false, {"LogKv3", "GammaCurveV3"}) {}
    // Only "TableLuts" is accepted, and its value must hold a std::string, otherwise
    // boost::any_cast throws boost::bad_any_cast. Each accepted call counts one dump and keeps the
    // prefix.
    ErrorValue setPluginParameter(const std::string& param, boost::any value) override {
        if (param != "TableLuts") {
            return ErrorValue("unknown attribute '%s'", param.c_str());
        }
        HandlerFixtureRecord& record = handlerFixtureRecord();
        std::lock_guard<std::mutex> hold(record.mutex);
        ++record.tableDumps;
        record.lastDumpPrefix = boost::any_cast<std::string>(value);
        return ErrorValue();
    }
};

NodePluginInterface* imageInputRow() {
    return new FixtureDecoderPlugin(true, {});
}
// A plug-in with no node types, for rows that must load but offer nothing.
NodePluginInterface* emptyRow() {
    return new FixtureDecoderPlugin(false, {});
}
// The downscale stand-in copies into images of its own, so that image memory
// comes from the handler's allocator.
class FixtureCopyPlugin : public NodePluginInterfaceConfigured {
public:
    FixtureCopyPlugin() {
        name = "Decoder fixtures";
        addNodeInterface(std::make_unique<NodeTypeInterface<FixtureCopyNode>>(
            "DownScale", NodeVersion{1, 0, 0, 0}));
    }
    int getFeatureLevel() const override { return 7; }
};

NodePluginInterface* downScaleRow() {
    return new FixtureCopyPlugin();
}
// Offers DownScale as a pass node, which shows the input plane instead of copying it.
NodePluginInterface* passingDownScaleRow() {
    return new FixtureDecoderPlugin(false, {"DownScale"});
}
NodePluginInterface* resizeRow() {
    return new FixtureDecoderPlugin(false, {"ResampleByScale"});
}
NodePluginInterface* colorRow() {
    return new FixtureDecoderPlugin(false, {"ColorMatrix", "SaturationMatrix"});
}
NodePluginInterface* curveRow() {
    return new FixtureCurvePlugin();
}
NodePluginInterface* lookRow() {
    return new FixtureDecoderPlugin(false, {"ColorDecisionList"});
}

ZariRar::ErrorValue fixtureEditor(const ZariRarPrivate::GraphFragments& fragments,
                                  const ZariRar::ZariRarDecoderSettings&, int32_t threads,
                                  const std::string& model, const std::string& groupId,
                                  std::string& description) {
    HandlerFixtureRecord& record = handlerFixtureRecord();
    std::lock_guard<std::mutex> hold(record.mutex);
    ++record.editorCalls;
    // Every argument except the settings is recorded before the failure check, so a failing call
    // is recorded too.
    record.lastFragments = fragments;
    record.lastThreads = threads;
    record.lastThreadingModel = model;
    record.lastGroupId = groupId;
    // A non-empty editorFailure becomes the returned error and leaves description untouched.
    if (!record.editorFailure.empty()) {
        return ZariRar::ErrorValue("%s", record.editorFailure.c_str());
    }
    description = fixtureGraph(record.editorMark);
    return ZariRar::ErrorValue();
}

}  // namespace

FixtureImageInputNode::FixtureImageInputNode(const ElementIdHashedString& id,
                                             const Brovik::ImgAlignment& alignment,
                                             Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcRootMonadic(id, alignment, allocator) {
    countBuilt(id);
}

Node::MsgResult FixtureImageInputNode::receiveMsg(const NamedValue& message) {
    // Any accepted change dirties both the outputs and the node, so the next run computes again.
    auto changed = [this](MsgResult& result) {
        result.outputsDirty = true;
        setDirty();
    };
    // setColorPlanes is accepted as an int but stores nothing; it only marks the change.
    if (message.name == "setWidth" || message.name == "setHeight" ||
        message.name == "setColorPlanes") {
        return applyMessage<int>(message, [&](const int& value, MsgResult& result) {
            if (message.name == "setWidth") {
                width_ = value;
            } else if (message.name == "setHeight") {
                height_ = value;
            }
            changed(result);
        });
    }
    if (message.name == "setInputImage") {
        return applyMessage<unsigned short*>(message,
                                             [&](unsigned short* const& value, MsgResult& result) {
                                                 // A null pointer is ignored and leaves the node
                                                 // clean.
                                                 if (value != nullptr) {
                                                     samples_ = value;
                                                     changed(result);
                                                 }
                                             });
    }
    return NodeImgProcRootMonadic::receiveMsg(message);
}

void FixtureImageInputNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++handlerFixtureRecord().inputRuns;
    // A run before the samples and both dimensions are set throws instead of producing an image.
    if (samples_ == nullptr || width_ <= 0 || height_ <= 0) {
        throw ErrorValue("fixture image input: no samples");
    }
    // The view is remapped only when the pointer or a dimension has changed, so repeated runs on
    // the same buffer reuse it.
    if (samples_ != viewed_ || width_ != viewedWidth_ || height_ != viewedHeight_) {
        Brovik::ForeignBuffer buffer;
        buffer.data = samples_;
        // Computed in 64 bits so that a large frame cannot overflow int: 2880 by 1620 gives
        // 4665600 samples, or 9331200 bytes.
        buffer.size = uint64_t(width_) * uint64_t(height_) * sizeof(unsigned short);
        // Rows come first: height, then width.
        plane_.map(height_, width_, buffer);
        const Brovik::matrix<unsigned short>* planes[] = {&plane_};
        view_.map(planes, 1);
        viewed_ = samples_;
        viewedWidth_ = width_;
        viewedHeight_ = height_;
    }
    outPort.setImage(view_);
}

FixturePassNode::FixturePassNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, false) {
    countBuilt(id);
}

void FixturePassNode::compute(NodePortOut*, const NodeProcessInfo*) {
    const Image& in = inPort.getData();
    // The first input plane appears as all three channels, so downstream nodes see a three-channel
    // image from a one-plane input.
    const Brovik::matrix<unsigned short>* planes[] = {&in.planes()[0], &in.planes()[0],
                                                      &in.planes()[0]};
    view_.map(planes, 3);
    outPort.setImage(view_);
}

FixtureCopyNode::FixtureCopyNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, false) {
    countBuilt(id);
}

void FixtureCopyNode::compute(NodePortOut*, const NodeProcessInfo*) {
    // A copyFailure hook set by a test runs first, inside the node's compute and before any
    // copying.
    if (handlerFixtureRecord().copyFailure) {
        handlerFixtureRecord().copyFailure();
    }
    const Image& in = inPort.getData();
    // produceImage gives the output three planes of the input's size, and plane 0 is copied into
    // each of them row by row.
    Image& out = produceImage(outPort, 3, in.rows(), in.cols());
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < in.rows(); ++r) {
            std::memcpy(out.color(c).row(r), in.planes()[0].row(r),
                        size_t(in.cols()) * sizeof(unsigned short));
        }
    }
}

std::string fixtureGraph(const std::string& mark) {
    // The mark sits inside an XML comment, so it changes the text the editor returns but not the
    // nodes.
    std::string graph = "<ipgraph><!--" + mark + "-->";
    graph += "<node id=\"ImageInput\" type=\"ImageInput\"/>";
    graph += "<node id=\"DownScale\" type=\"DownScale\"><connection parent=\"ImageInput\"/></node>";
    // Each target hangs directly off DownScale. The ids DownScaleProxy and ColorMatrixV3 differ
    // from their types, ResampleByScale and ColorMatrix.
    const char* const targets[][2] = {{"DownScaleProxy", "ResampleByScale"},
                                      {"GammaCurveV3", "GammaCurveV3"},
                                      {"ColorMatrixV3", "ColorMatrix"},
                                      {"SaturationMatrix", "SaturationMatrix"},
                                      {"ColorDecisionList", "ColorDecisionList"}};
    for (const auto& target : targets) {
        graph += std::string("<node id=\"") + target[0] + "\" type=\"" + target[1] +
                 "\"><connection parent=\"DownScale\"/></node>";
    }
    return graph + "</ipgraph>";
}

const std::vector<std::string>& sealedFixtureFragments() {
    // The lambda runs once. If the built-in key store yields no key, the empty list is kept for
    // every later call.
    static const std::vector<std::string> sealed = [] {
        CryptKey key;
        std::vector<std::string> all;
        if (key.fromKeyStore(OxelCryptography::builtinKeyStore()).isError()) {
            return all;
        }
        for (size_t i = 1; i <= ZariRarPrivate::kGraphFragmentCount; ++i) {
            // Fragments are numbered from 1: "fragment 1" up to "fragment N", where N is
            // kGraphFragmentCount, each sealed with the key's words.
            all.push_back(ResourceCipher::seal("fragment " + std::to_string(i), key.words()));
        }
        return all;
    }();
    return sealed;
}

ZariRarPrivate::ImageHandlerResources fixtureResources(const std::vector<std::string>& sealed,
                                                       bool copyingDownScale) {
    ZariRarPrivate::ImageHandlerResources resources;
    resources.plugins = ZariRarPrivate::productionPluginRows();
    // The row functions pair with the production rows by position, and index 2 holds DownScale.
    NodePluginInterface* (*const rows[])() = {imageInputRow, emptyRow, downScaleRow,
                                              resizeRow,     colorRow, curveRow,
                                              emptyRow,      emptyRow, lookRow};
    for (size_t i = 0; i < resources.plugins.size(); ++i) {
        resources.plugins[i].create = rows[i];
    }
    if (!copyingDownScale) {
        resources.plugins[2].create = passingDownScaleRow;
    }
    // Only as many fragments as both lists hold are replaced. With an empty sealed list, every
    // fragment keeps the value resources was built with.
    for (size_t i = 0; i < resources.fragments.size() && i < sealed.size(); ++i) {
        resources.fragments[i] = StoredResource{
            reinterpret_cast<const unsigned char*>(sealed[i].data()), sealed[i].size()};
    }
    // The switch names are copied from the production resources, so fixture runs answer to the
    // same switches.
    resources.colorSwitchName = ZariRarPrivate::imageHandlerResources().colorSwitchName;
    resources.curveDumpSwitchName = ZariRarPrivate::imageHandlerResources().curveDumpSwitchName;
    // All three editor versions go to fixtureEditor, so whichever one the handler picks is
    // recorded.
    resources.editorV1 = fixtureEditor;
    resources.editorV3 = fixtureEditor;
    resources.editorV4 = fixtureEditor;
    return resources;
}

// The default set uses the sealed fixture fragments and fixtureResources' default for
// copyingDownScale.
ScopedFixtureResources::ScopedFixtureResources()
    : ScopedFixtureResources(fixtureResources(sealedFixtureFragments())) {}

// Installs the member copy, resources, and keeps what replaceImageHandlerResources returns. The
// destructor hands that back, so nested scopes unwind in reverse order.
ScopedFixtureResources::ScopedFixtureResources(const ZariRarPrivate::ImageHandlerResources& r)
    : resources(r), previous_(ZariRarPrivate::replaceImageHandlerResources(&resources)) {}

ScopedFixtureResources::~ScopedFixtureResources() {
    ZariRarPrivate::replaceImageHandlerResources(previous_);
}

}  // namespace kestrune_test
