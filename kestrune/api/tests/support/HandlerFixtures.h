#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/ImageHandlerResources.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeImgProcRoot.h"

// Stand-ins for the decoder's node plug-ins and graph editor: an image input
// that views the handler's samples, and pass nodes under every render
// target's type that view their input as three colours. No node allocates
// once its geometry is set.
namespace kestrune_test {

// What the fixtures saw, since the last reset. The texts are written under
// `mutex`, so that decoders in several threads may share the fixtures.
struct HandlerFixtureRecord {
    std::mutex mutex;
    std::atomic<int> nodesBuilt{0};  // fixture nodes built from a description
    std::atomic<int> inputRuns{0};   // image input runs
    std::atomic<int> editorCalls{0};
    std::atomic<int> tableDumps{0};  // "TableLuts" requests to the curve stand-in
    std::string lastDumpPrefix;
    std::string lastGroupId;
    std::string lastThreadingModel;
    int lastThreads = 0;
    std::vector<std::string> lastFragments;
    // The editor fails with this text when it is not empty.
    std::string editorFailure;
    // Text the editor puts into the description, so a test can change it.
    std::string editorMark;
    // Called by the copying "DownScale" node at every run when set, so that
    // a test can make the graph throw.
    std::function<void()> copyFailure;

    void reset();
};
HandlerFixtureRecord& handlerFixtureRecord();

// Type "ImageInput": views the samples of "setInputImage" as one colour of
// "setHeight" x "setWidth".
class FixtureImageInputNode : public NodeImgProcRootMonadic {
public:
    FixtureImageInputNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                          Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    unsigned short* samples_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    const unsigned short* viewed_ = nullptr;
    int viewedWidth_ = 0;
    int viewedHeight_ = 0;
    Brovik::matrix<unsigned short> plane_;
    Image view_;
};

// Any type: its output views colour 0 of the input as three colours.
class FixturePassNode : public NodeImgProcMonadic {
public:
    FixturePassNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                    Oxel::Memory::MemAllocator* allocator);

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    Image view_;
};

// Type "DownScale": copies colour 0 of the input into three colours of its own.
class FixtureCopyNode : public NodeImgProcMonadic {
public:
    FixtureCopyNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                    Oxel::Memory::MemAllocator* allocator);

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};

// The fixture graph: "ImageInput" -> "DownScale" feeding one pass node for
// each other render target the handler may choose, "<!--mark-->" inside.
std::string fixtureGraph(const std::string& mark);

// Every fixture row registers a plug-in: row 1 the image input, row 3 the
// copying "DownScale" (a pass node unless `copyingDownScale`), row 6 the
// curve stand-in that offers "LogKv3" and records "TableLuts", the others
// pass nodes of the render targets' types (or none). The editors return the
// fixture graph; the fragments are the sealed texts given (which must outlive
// the resources).
ZariRarPrivate::ImageHandlerResources fixtureResources(
    const std::vector<std::string>& sealedFragments, bool copyingDownScale = true);
// The fixture fragments "fragment 1" .. "fragment 22", sealed with the built-in key.
const std::vector<std::string>& sealedFixtureFragments();

// Puts fixture resources in place for the lifetime of the object.
class ScopedFixtureResources {
public:
    ScopedFixtureResources();
    explicit ScopedFixtureResources(const ZariRarPrivate::ImageHandlerResources& resources);
    ~ScopedFixtureResources();
    ScopedFixtureResources(const ScopedFixtureResources&) = delete;
    ScopedFixtureResources& operator=(const ScopedFixtureResources&) = delete;

    ZariRarPrivate::ImageHandlerResources resources;

private:
    const ZariRarPrivate::ImageHandlerResources* previous_;
};

}  // namespace kestrune_test
