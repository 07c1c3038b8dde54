#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "api/HostImageAllocator.h"
#include "api/OutputCopier.h"
#include "api/ImageHandlerResources.h"
#include "api/Unpacker.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"
#include "core/CryptKey.h"
#include "core/ElementId.h"
#include "graph/RenderManager.h"

namespace ZariRarPrivate {

// The render runtime behind one decoder: registers the node plug-ins, has the
// graph description edited for the settings, hands one frame of samples to
// the graph's image input, runs the graph and finds the render target's
// image. Serves one thread at a time.
class OxelInternalImageHandler {
public:
    // Deciphers the stored texts (a failure is thrown as ZariRar::ErrorValue)
    // and takes one user of the shared thread-pool registry, which the owner
    // gives back after deleting the handler.
    explicit OxelInternalImageHandler(const ImageHandlerResources& resources);
    ~OxelInternalImageHandler();

    OxelInternalImageHandler(const OxelInternalImageHandler&) = delete;
    OxelInternalImageHandler& operator=(const OxelInternalImageHandler&) = delete;

    // Sets up the runtime and registers the plug-ins; throws ZariRar::ErrorValue.
    // After a failure every parameterise fails with the same text.
    void init();
    // Edits the description for the settings and loads it when it changed.
    // A failure leaves the handler unparameterised, so that the next call
    // does the whole work again.
    ZariRar::ErrorValue parameterise(const ZariRar::ZariRarDecoderSettings& settings);
    // True after a parameterise with settings equal to these succeeded.
    bool isParameterisedWith(const ZariRar::ZariRarDecoderSettings& settings) const;
    // The samples stay the caller's; they must live until process returns,
    // or until releaseImageInput when they are to be kept for later frames.
    ZariRar::ErrorValue setImageInput(unsigned short* samples, int width, int height);
    // Withdraws the samples from the parameter store and the image input
    // node, so that nothing in the graph points at them once they are freed.
    void releaseImageInput();
    // Runs the graph once; `out` then views the render target's image.
    ZariRar::ErrorValue process(Brovik::img<unsigned short>& out);
    // A count below 1 changes nothing; throws ::ErrorValue.
    void setThreading(int count);
    ZariRar::ErrorValue setAllocator(const ZariRar::ZariRarMemoryAllocator& allocator);

    // One list with the framework's: "boost" and "Boost" name one model.
    static bool isValidThreadingModel(const std::string& name);
    // a becomes a x b, both 3 x 3 and row by row.
    static ZariRar::ErrorValue multiplyMatrix3x3(double a[9], const double b[9]);

    Unpacker& unpacker() { return unpacker_; }
    // The frame's sample buffer, kept from frame to frame and grown when a
    // frame needs more (the old one is withdrawn from the graph first);
    // "Error allocating %d bytes of memory" when it cannot be.
    ZariRar::ErrorValue sampleBuffer(uint64_t samples, uint16_t*& buffer);
    // A view for process to fill, kept so that its plane list is not made
    // again in every frame.
    Brovik::img<unsigned short>& outputView() { return outputView_; }
    // copyImageData on the handler's threads.
    ZariRar::ErrorValue copyOutput(const Brovik::img<unsigned short>& image,
                                   ZariRar::RgbImageData& rgb);

    int numThreads() const { return numThreads_; }
    const std::string& threadingModel() const { return threadingModel_; }
    const std::string& threadGroupId() const { return threadGroupId_; }
    const std::string& currentGraph() const { return currentGraph_; }
    const GraphFragments& fragments() const { return fragments_; }
    const std::string& colorSwitchName() const { return colorSwitchName_; }
    const std::string& curveDumpSwitchName() const { return curveDumpSwitchName_; }
    RenderManager& renderManager() { return renderManager_; }
    // "<node>.out" of the render target in use; empty without one.
    std::string renderTargetText() const { return target_.present ? target_.name + ".out" : ""; }

private:
    struct RenderTarget {
        bool present = false;
        std::string type;
        std::string name;
    };

    void initSteps();
    std::string decipherStoredBlob(const StoredResource& stored) const;
    void registerPlugins();
    void dumpCurveTables();
    const GraphEditor& editorFor(double version) const;
    // The render target of the settings for a loaded description.
    static RenderTarget renderTargetFor(const ZariRar::ZariRarDecoderSettings& settings,
                                        const std::string& description);
    void renewLookLut(const ZariRar::ZariRarDecoderSettings& settings);
    // Tells the debayering the least mosaic the downscaling after it makes a
    // pixel of, so that a smaller one is refused with its size and that least.
    void setLeastMosaic(const ZariRar::ZariRarDecoderSettings& settings);
    void forgetParameterisation();
    // The work of parameterise and process; they may throw.
    ZariRar::ErrorValue parameteriseSteps(const ZariRar::ZariRarDecoderSettings& settings);
    ZariRar::ErrorValue processSteps(Brovik::img<unsigned short>& out);

    // Destroyed last: the images of the render manager go back to the memory
    // pool when it is destroyed, after the destructor's own release of the pool.
    struct PoolRelease {
        PoolRelease() = default;
        PoolRelease(const PoolRelease&) = delete;
        PoolRelease& operator=(const PoolRelease&) = delete;
        ~PoolRelease();
    };
    PoolRelease poolRelease_;
    // Before the render manager, so that the samples outlive every view of them.
    std::unique_ptr<uint16_t[]> samples_;
    uint64_t sampleCapacity_ = 0;
    Unpacker unpacker_;
    OutputCopier outputCopier_;
    std::shared_ptr<HostAllocatorSlot> allocator_;
    RenderManager renderManager_;
    int numThreads_ = 1;
    std::string currentGraph_;
    GraphFragments fragments_;
    std::string colorSwitchName_;
    std::string curveDumpSwitchName_;
    CryptKey key_;
    ZariRar::ZariRarDecoderSettings settings_;
    std::string threadingModel_ = "shared-pthread-pool";
    std::string threadGroupId_;

    std::vector<PluginRow> pluginRows_;
    GraphEditor editorV1_;
    GraphEditor editorV3_;
    GraphEditor editorV4_;
    bool parameterised_ = false;
    bool initFailed_ = false;
    ZariRar::ErrorValue initFailure_;
    RenderTarget target_;
    std::unique_ptr<ElementIdHashedString> targetId_;
    // What the image input was last given: unchanged frames store nothing.
    const unsigned short* inputSamples_ = nullptr;
    int inputWidth_ = 0;
    int inputHeight_ = 0;
    Brovik::img<unsigned short> outputView_;
};

}  // namespace ZariRarPrivate
