/*
 * Drives the render engine for one decoder handler. Construction deciphers the graph fragments and
 * switch names and joins the shared thread pool, and init configures the render manager and
 * registers the plug-ins. parameterise turns settings into a graph description through the
 * version's editor, reloading only when the text changes, and process runs the graph and maps the
 * chosen target's out port. Image input, look LUT and render target stay in the parameter store
 * between runs and are compared with the previous call to skip repeated work.
 */
#include "api/OxelInternalImageHandler.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "api/DownscaledSize.h"
#include "api/ErrorConversion.h"
#include "core/BasicLogger.h"
#include "core/KeyStore.h"
#include "core/MemoryManager.h"
#include "core/ZMlut.h"
#include "framework/NodePortImg.h"
#include "framework/SharedThreadPoolRegistry.h"
#include "framework/ThreadingModel.h"
#include "graph/MetaNode.h"
#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "nodes/input/ImageInput.h"

namespace ZariRarPrivate {

namespace {

// Set while the library is loaded; the first handler's init clears it.
std::atomic<bool> curveDumpPending{true};

// A target named by these variables replaces the one chosen from the settings only when both are
// set and both values occur in the description.
const char* const kSpecialTargetType = "ZARIRAR_SPECIAL_RENDERTARGET_TYPE";
const char* const kSpecialTargetName = "ZARIRAR_SPECIAL_RENDERTARGET_NAME";
const char* const kThreadingModelVariable = "ZARIRAR_SDK_THREADING_MODEL";

// The variable's value, or "default" when it is unset or the description
// does not contain it.
std::string specialTargetPart(const char* variable, const std::string& description) {
    const char* value = std::getenv(variable);
    // A value found nowhere in the description answers "default", so a variable meant for another
    // graph has no effect.
    if (value == nullptr || description.find(value) == std::string::npos) {
        return "default";
    }
    return value;
}

// Makes the folder `path` and the parents it lacks, each with `mode`; a folder
// already there, or a link to one, is taken. False with errno set when one
// cannot be made, ENOTDIR where something else holds the name.
bool makeFolders(const std::string& path, mode_t mode) {
    // Ends of the prefixes still to make, the deepest first.
    std::vector<size_t> missing;
    size_t end = path.size();
    for (;;) {
        // Trailing slashes are trimmed, so "a/b/" makes "a/b", but end stays above 1, so the root
        // "/" is kept.
        while (end > 1 && path[end - 1] == '/') {
            --end;
        }
        // Walks up from the full path until a prefix is made or already exists; EEXIST also covers
        // a file in the way, which the final stat catches.
        if (::mkdir(path.substr(0, end).c_str(), mode) == 0 || errno == EEXIST) {
            break;
        }
        // Only a missing parent (ENOENT) allows a step up. Any other error, or reaching the first
        // character, fails with errno as mkdir left it.
        const size_t slash = errno == ENOENT ? path.rfind('/', end - 1) : std::string::npos;
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        // For "x/y/z" with only "x" present, end 5 and then end 3 are kept, "x" answers EEXIST,
        // and the loop below makes "x/y" and then "x/y/z".
        missing.push_back(end);
        end = slash;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        // EEXIST is accepted here too, so a folder made meanwhile by another process does not fail
        // the call.
        if (::mkdir(path.substr(0, *made).c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // stat follows links, so a link to a folder passes; a file holding the name sets ENOTDIR.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// A path short enough for an error text that must still hold the reason after
// it: a long one keeps its start and its end around "...", cut between
// characters of UTF-8.
std::string pathForText(const std::string& path) {
    constexpr size_t kKept = 1024;
    if (path.size() <= kKept) {
        return path;
    }
    // A UTF-8 continuation byte has top bits 10, and cutting just before one would split a
    // character.
    auto continuation = [&path](size_t at) { return (path[at] & 0xC0) == 0x80; };
    // head moves back and tail moves forward off continuation bytes, so at most 512 bytes of each
    // end surround the "...".
    size_t head = kKept / 2;
    while (head > 0 && continuation(head)) {
        --head;
    }
    size_t tail = path.size() - kKept / 2;
    while (tail < path.size() && continuation(tail)) {
        ++tail;
    }
    return path.substr(0, head) + "..." + path.substr(tail);
}

// Equal in everything the look LUT parameter is made from.
bool sameLookLut(const ZariRar::ZariRarDecoderSettings& a,
                 const ZariRar::ZariRarDecoderSettings& b) {
    // Only the version's side of 4.0 is compared, because renewLookLut uses nothing else of it.
    if (a.isLookApplied() != b.isLookApplied() || a.isLookLUTApplied() != b.isLookLUTApplied() ||
        (a.getProcessingSettingsVersion() >= 4.0) != (b.getProcessingSettingsVersion() >= 4.0) ||
        a.getLookLutDepth() != b.getLookLutDepth() ||
        a.getLookLutNoOfChannels() != b.getLookLutNoOfChannels() ||
        (a.getLookLut() == nullptr) != (b.getLookLut() == nullptr)) {
        return false;
    }
    // When no data can be read (null pointers on both sides, or a depth or channel count that is
    // not positive), the LUTs count as equal.
    if (a.getLookLut() == nullptr || a.getLookLutDepth() <= 0 || a.getLookLutNoOfChannels() <= 0) {
        return true;
    }
    // depth times channels 16-bit values, the same span renewLookLut copies.
    const size_t count = size_t(a.getLookLutDepth()) * size_t(a.getLookLutNoOfChannels());
    return std::memcmp(a.getLookLut(), b.getLookLut(), count * sizeof(unsigned short)) == 0;
}

}  // namespace

// The slot is shared with every allocator the runtime clones from the one given at init, so
// setAllocator reaches them all.
OxelInternalImageHandler::OxelInternalImageHandler(const ImageHandlerResources& resources)
    : allocator_(std::make_shared<HostAllocatorSlot>()),
      pluginRows_(resources.plugins.begin(), resources.plugins.end()),
      editorV1_(resources.editorV1),
      editorV3_(resources.editorV3),
      editorV4_(resources.editorV4) {
    // A key failure aborts construction, as does any fragment or name that fails to decipher.
    const ::ErrorValue keyed = key_.fromKeyStore(OxelCryptography::builtinKeyStore());
    if (keyed.isError()) {
        throw toExported(keyed);
    }
    fragments_.reserve(kGraphFragmentCount);
    for (const StoredResource& fragment : resources.fragments) {
        fragments_.push_back(decipherStoredBlob(fragment));
    }
    colorSwitchName_ = decipherStoredBlob(resources.colorSwitchName);
    curveDumpSwitchName_ = decipherStoredBlob(resources.curveDumpSwitchName);
    // The handler's address printed with %p is its thread group id, distinct among handlers alive
    // at the same time.
    char group[32];
    std::snprintf(group, sizeof(group), "%p", static_cast<const void*>(this));
    threadGroupId_ = group;
    SharedThreadPoolRegistry::addUser();
}

OxelInternalImageHandler::~OxelInternalImageHandler() {
    Oxel::Memory::MemoryManager::instance().freePool(false);
}

OxelInternalImageHandler::PoolRelease::~PoolRelease() {
    Oxel::Memory::MemoryManager::instance().freePool(false);
}

std::string OxelInternalImageHandler::decipherStoredBlob(const StoredResource& stored) const {
    // No bytes or a size of zero gives an empty text, not a failure.
    if (stored.bytes == nullptr || stored.size == 0) {
        return std::string();
    }
    std::string text;
    const ::ErrorValue result = decipherResource(text, stored, key_);
    if (result.isError()) {
        throw ZariRar::ErrorValue("Failed to decrypt : %s", result.getMsg().c_str());
    }
    // Trailing zeros are dropped as in decipherStoredName, except that a text never shrinks below
    // one character, so a lone zero stays.
    while (text.size() >= 2 && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

void OxelInternalImageHandler::init() {
    try {
        initSteps();
    } catch (const ZariRar::ErrorValue& failure) {
        // The failure is kept, so every later parameterise answers it instead of using a
        // half-configured engine.
        initFailed_ = true;
        initFailure_ = failure;
        throw;
    }
}

void OxelInternalImageHandler::initSteps() {
    // Logging, GPU use and thumbnails are switched off, so the engine renders on the CPU only.
    BasicLogger::instance()->setAllLevels(false);
    renderManager_.setGpuEnabled(false);
    renderManager_.getNodeFactory().setGpuEnabled(false);
    renderManager_.setThumbnailSize(0);
    renderManager_.getThreadPool().stopOnError = false;
    // The engine gets an allocator over the shared slot and clones it for its image blocks.
    if (renderManager_.initialize(1, HostImageAllocator(allocator_)).isError()) {
        throw ZariRar::ErrorValue("Error initialising rendering engine");
    }
    renderManager_.useDataAccessPolicies();
    registerPlugins();
    // exchange lets the dump run at most once per loaded library, in the first handler whose
    // plug-ins registered.
    if (curveDumpPending.exchange(false)) {
        dumpCurveTables();
    }
    if (renderManager_.startThreadPool().isError()) {
        throw ZariRar::ErrorValue("Error starting thread pool");
    }
    renderManager_.enableEarlyOutputRelease();
}

void OxelInternalImageHandler::registerPlugins() {
    for (const PluginRow& row : pluginRows_) {
        NodePluginInterface* plugin = nullptr;
        if (row.create != nullptr) {
            try {
                plugin = row.create();
            } catch (...) {
                plugin = nullptr;
            }
        }
        // The plug-in manager owns the plug-in from here on, also when it refuses it.
        if (plugin == nullptr || renderManager_.getPluginManager().loadPlugins(plugin).isError()) {
            throw ZariRar::ErrorValue("%s", row.failure);
        }
    }
}

void OxelInternalImageHandler::dumpCurveTables() {
    // Without a switch name, or with its variable unset or empty, no tables are written.
    if (curveDumpSwitchName_.empty()) {
        return;
    }
    const char* folder = std::getenv(curveDumpSwitchName_.c_str());
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    // The tables are written through the LogKv3 plug-in, so its row must have registered before
    // this step.
    NodePluginInterface* plugin = renderManager_.getPluginManager().getPlugin("LogKv3");
    if (plugin == nullptr) {
        throw ZariRar::ErrorValue("internal error: LogKv3 missing");
    }
    // The variable names a folder; the tables go inside it, made with its
    // parents when missing.
    if (!makeFolders(folder, 0755)) {
        // errno is saved before pathForText and the ErrorValue constructor can change it.
        const int failure = errno;
        throw ZariRar::ErrorValue("Cannot create the curve table folder %s: %s",
                                  pathForText(folder).c_str(), std::strerror(failure));
    }
    std::string prefix = folder;
    // The plug-in gets a prefix ending in '/', e.g. "/tmp/curves" becomes "/tmp/curves/"; the
    // folder is known to be non-empty here.
    if (prefix.back() != '/') {
        prefix += '/';
    }
    const ::ErrorValue written = plugin->setPluginParameter("TableLuts", boost::any(prefix));
    if (written.isError()) {
        throw toExported(written);
    }
}

const GraphEditor& OxelInternalImageHandler::editorFor(double version) const {
    // Exact comparison: any other version, 2.0 or 3.5 for instance, uses the version 1 editor.
    if (version == 3.0) {
        return editorV3_;
    }
    if (version == 4.0) {
        return editorV4_;
    }
    return editorV1_;
}

OxelInternalImageHandler::RenderTarget OxelInternalImageHandler::renderTargetFor(
    const ZariRar::ZariRarDecoderSettings& s, const std::string& description) {
    RenderTarget target;
    const std::string specialType = specialTargetPart(kSpecialTargetType, description);
    const std::string specialName = specialTargetPart(kSpecialTargetName, description);
    if (specialType != "default" && specialName != "default") {
        target.present = true;
        target.type = specialType;
        target.name = specialName;
        return target;
    }
    const double version = s.getProcessingSettingsVersion();
    const bool proxy = s.getProxyMode();
    auto pick = [&target](const char* type, const char* name) {
        target.present = true;
        target.type = type;
        target.name = name;
    };
    // Versions other than 3.0 and 4.0 end at the downscaling node, or at its proxy variant in
    // proxy mode.
    if (version != 3.0 && version != 4.0) {
        proxy ? pick("ResampleByScale", "DownScaleProxy") : pick("DownScale", "DownScale");
    } else if (version == 4.0 && s.isLookApplied()) {
        pick("ColorDecisionList", "ColorDecisionList");
    } else if (s.getColorEncoding() == ZariRar::Video) {
        pick("GammaCurveV3", "GammaCurveV3");
    } else if (s.getColorEncoding() == ZariRar::LogK) {
        if (s.getColorSpace() == ZariRar::Film) {
            // At 4.0 the Film matrix is the saturation matrix; there is no
            // "ColorMatrixV3" node to render.
            version == 4.0 ? pick("SaturationMatrix", "SaturationMatrix")
                           : pick("ColorMatrix", "ColorMatrixV3");
        } else {
            proxy ? pick("ResampleByScale", "DownScaleProxy") : pick("DownScale", "DownScale");
        }
    }
    // At 3.0 or 4.0, an encoding other than Video or LogK leaves no target, and process then fails
    // with "Cannot find render target Node.".
    return target;
}

void OxelInternalImageHandler::renewLookLut(const ZariRar::ZariRarDecoderSettings& s) {
    const ElementIdHashedString toneMap("ToneMapCurveV3", "ToneMapCurveV3");
    NodeParameterStore& store = renderManager_.getParameterStore();
    // Outside the 4.0 look-LUT case the parameter is withdrawn, so a LUT from earlier settings
    // does not stay in force.
    if (!(s.isLookApplied() && s.isLookLUTApplied() && s.getProcessingSettingsVersion() >= 4.0)) {
        store.resetParameter(toneMap, "lookLutData");
        return;
    }
    const int depth = s.getLookLutDepth();
    const int channels = s.getLookLutNoOfChannels();
    const unsigned short* values = s.getLookLut();
    // Unusable data leave whatever LUT the store already holds.
    if (depth <= 0 || channels <= 0 || values == nullptr) {
        return;
    }
    if (!ZMlut<unsigned short>::sizeAllowed(channels, depth)) {
        throw ZariRar::ErrorValue("Look LUT of %d channels of %d entries is too large", channels,
                                  depth);
    }
    ZMlut<unsigned short> lut(static_cast<uint32_t>(channels), static_cast<uint32_t>(depth));
    for (int c = 0; c < channels; ++c) {
        unsigned short* entries = lut.channel(static_cast<uint32_t>(c));
        if (entries == nullptr) {
            throw ZariRar::ErrorValue("Error allocating the look LUT");
        }
        // The caller's LUT is channel-major: with depth 1024, channel 2 starts at value 2048.
        std::memcpy(entries, values + size_t(c) * size_t(depth), size_t(depth) * sizeof(*values));
    }
    store.setParameter(toneMap, NamedValue("lookLutData", boost::any(lut)));
}

void OxelInternalImageHandler::setLeastMosaic(const ZariRar::ZariRarDecoderSettings& s) {
    Node* node = renderManager_.getNode(ElementIdHashedString("debayering", "debayering"));
    // The graph may wrap the CPU node in a MetaNode, so the debayering class is looked for behind
    // it.
    if (const auto* meta = dynamic_cast<MetaNode*>(node)) {
        node = meta->getCpuNode();
    }
    auto* debayering = dynamic_cast<NodeImgProcDeBayering*>(node);
    if (debayering == nullptr) {
        return;
    }
    // On the proxy road the debayering's mosaic is not the downscaling's
    // input; its nodes refuse what they cannot take themselves.
    int32_t cols = 0;
    int32_t rows = 0;
    // Only the full-resolution path gives the debayering the smallest mosaic the downscaling
    // needs; proxy mode passes 0 by 0.
    if (!s.getProxyMode()) {
        double factor = 0.0;
        double aspect = 0.0;
        double sharpness = 0.0;
        s.getDownscaleSetting(factor, aspect, sharpness);
        leastDownscaledMosaic(factor, aspect, cols, rows);
    }
    debayering->setLeastMosaic(cols, rows);
}

void OxelInternalImageHandler::forgetParameterisation() {
    // Clearing currentGraph_ makes the next parameterise reload the description even if its text
    // is unchanged.
    parameterised_ = false;
    currentGraph_.clear();
    target_ = RenderTarget();
    targetId_.reset();
}

ZariRar::ErrorValue OxelInternalImageHandler::parameterise(
    const ZariRar::ZariRarDecoderSettings& s) {
    // On failure the kept state is cleared, so isParameterisedWith answers false and the next call
    // starts from a reload.
    const ZariRar::ErrorValue result = guarded([&] { return parameteriseSteps(s); });
    if (result.isError()) {
        forgetParameterisation();
    }
    return result;
}

ZariRar::ErrorValue OxelInternalImageHandler::parameteriseSteps(
    const ZariRar::ZariRarDecoderSettings& s) {
    if (initFailed_) {
        // A handler whose set-up failed keeps failing with that reason.
        return initFailure_;
    }
    const GraphEditor& editor = editorFor(s.getProcessingSettingsVersion());
    if (!editor) {
        return ZariRar::ErrorValue("No graph description for processing version %f",
                                   s.getProcessingSettingsVersion());
    }
    std::string edited;
    const ZariRar::ErrorValue made =
        editor(fragments_, s, numThreads_, threadingModel_, threadGroupId_, edited);
    if (made.isError()) {
        return made;
    }
    // Identical text keeps the loaded graph and its stored parameters.
    const bool reload = edited != currentGraph_;
    if (reload) {
        // The state is cleared first, so a failing setXmlData leaves no record of the previous
        // graph.
        forgetParameterisation();
        const ::ErrorValue loaded = renderManager_.setXmlData(edited.c_str());
        if (loaded.isError()) {
            return toExported(loaded);
        }
    }
    // The LUT travels beside the description: new LUT data change no text.
    if (reload || !sameLookLut(s, settings_)) {
        renewLookLut(s);
    }
    RenderTarget target = renderTargetFor(s, edited);
    // Targets are set again on reload or when any part of the target differs.
    if (reload || target.present != target_.present || target.type != target_.type ||
        target.name != target_.name) {
        std::vector<std::string> targets;
        if (target.present) {
            // The target names the node's out port, e.g. "DownScale.out".
            targets.push_back(target.name + ".out");
        }
        if (renderManager_.setRenderTargets(targets).isError()) {
            return ZariRar::ErrorValue("Error parameterising the internal image handler");
        }
        target_ = target;
        targetId_ = target.present
                        ? std::make_unique<ElementIdHashedString>(target.type, target.name)
                        : nullptr;
    }
    // The mosaic limit is set at every call, also when neither the graph nor the target changed.
    setLeastMosaic(s);
    currentGraph_ = std::move(edited);
    // The settings are stored only after every step succeeded; sameLookLut and isParameterisedWith
    // compare against them.
    settings_ = s;
    parameterised_ = true;
    return ZariRar::ErrorValue();
}

bool OxelInternalImageHandler::isParameterisedWith(const ZariRar::ZariRarDecoderSettings& s) const {
    return parameterised_ && settings_ == s;
}

ZariRar::ErrorValue OxelInternalImageHandler::setImageInput(unsigned short* samples, int width,
                                                            int height) {
    if (samples == inputSamples_ && width == inputWidth_ && height == inputHeight_) {
        // The store still holds them and hands them to the node at every run.
        return ZariRar::ErrorValue();
    }
    try {
        const ElementIdHashedString input("ImageInput", "ImageInput");
        NodeParameterStore& store = renderManager_.getParameterStore();
        // inputSamples_ is cleared first, so a throw midway leaves no match and the next call
        // writes all four parameters again.
        inputSamples_ = nullptr;
        store.setParameter(input, NamedValue("setWidth", boost::any(width)));
        store.setParameter(input, NamedValue("setHeight", boost::any(height)));
        store.setParameter(input, NamedValue("setColorPlanes", boost::any(1)));
        store.setParameter(input, NamedValue("setInputImage", boost::any(samples)));
        inputSamples_ = samples;
        inputWidth_ = width;
        inputHeight_ = height;
    } catch (...) {
        return ZariRar::ErrorValue("Error setting image data to processing engine.");
    }
    return ZariRar::ErrorValue();
}

void OxelInternalImageHandler::releaseImageInput() {
    // The sizes are cleared too, so the next setImageInput writes the store whatever it is given.
    inputSamples_ = nullptr;
    inputWidth_ = 0;
    inputHeight_ = 0;
    outputView_.clear();
    try {
        const ElementIdHashedString input("ImageInput", "ImageInput");
        // The store's pointer is withdrawn and the input node lets go of the samples, so the
        // caller's buffer no longer reaches the engine.
        renderManager_.getParameterStore().resetParameter(input, "setInputImage");
        Node* node = renderManager_.getNode(input);
        if (const auto* meta = dynamic_cast<MetaNode*>(node)) {
            node = meta->getCpuNode();
        }
        if (auto* imageInput = dynamic_cast<ImageInputCpuNode*>(node)) {
            imageInput->releaseInput();
        }
    } catch (...) {
        // Nothing is left to withdraw from a store or graph that cannot be reached.
    }
}

ZariRar::ErrorValue OxelInternalImageHandler::process(Brovik::img<unsigned short>& out) {
    return guarded([&] { return processSteps(out); },
                   "OxelInternalImageHandler::process Error processing image");
}

ZariRar::ErrorValue OxelInternalImageHandler::processSteps(Brovik::img<unsigned short>& out) {
    const ::ErrorValue run = renderManager_.singleRun(std::string());
    if (run.isError()) {
        throw run;
    }
    // Settings that left no target give a null targetId_ and end here.
    Node* node = targetId_ ? renderManager_.getNode(*targetId_) : nullptr;
    if (node == nullptr) {
        throw ::ErrorValue("Cannot find render target Node.");
    }
    NodePortOutImg* port = nullptr;
    try {
        port = dynamic_cast<NodePortOutImg*>(node->getOutPort("out"));
    } catch (const ::ErrorValue&) {
        port = nullptr;
    }
    if (port == nullptr) {
        throw ::ErrorValue("The out port is invalid.");
    }
    out.map(port->image);
    return ZariRar::ErrorValue();
}

bool OxelInternalImageHandler::isValidThreadingModel(const std::string& name) {
    return !parseThreadingModel(name).isError();
}

void OxelInternalImageHandler::setThreading(int count) {
    // A count of zero or below changes nothing, not even the threading model.
    if (count <= 0) {
        return;
    }
    numThreads_ = count;
    // The environment variable overrides the model only when it names a valid one; any other value
    // is ignored.
    if (const char* model = std::getenv(kThreadingModelVariable)) {
        if (isValidThreadingModel(model)) {
            threadingModel_ = model;
        }
    }
    ::ErrorValue applied = unpacker_.setThreadingModel(threadingModel_);
    if (!applied.isError()) {
        applied = unpacker_.setThreadGroupId(threadGroupId_);
    }
    if (!applied.isError()) {
        applied = unpacker_.setNumThreads(numThreads_);
    }
    // A failure in model, group or count drops the unpacker to one thread, and only a failure of
    // that step throws.
    if (applied.isError()) {
        ::ErrorValue single = unpacker_.setNumThreads(1);
        if (single.isError()) {
            single.addMessage("Setting thread to 1 failed");
            throw single;
        }
    }
    // The copy into the caller's record follows the unpacker, or runs in the
    // calling thread.
    ::ErrorValue copier = outputCopier_.setThreadingModel(threadingModel_);
    if (!copier.isError()) {
        copier = outputCopier_.setThreadGroupId(threadGroupId_);
    }
    if (!copier.isError()) {
        // The copier takes the count the unpacker ended with, e.g. 1 after its fallback.
        copier = outputCopier_.setNumThreads(unpacker_.getNumThreads());
    }
    if (copier.isError()) {
        // A copier failure is not reported: with one thread, copy runs the rows in the calling
        // thread.
        static_cast<void>(outputCopier_.setNumThreads(1));
    }
    NodeParameterStore& store = renderManager_.getParameterStore();
    // Every node gets the requested count, not the unpacker's possibly reduced one.
    store.setParameter(ElementIdHashedString("*", "*"),
                       NamedValue("setNumCpuThreads", boost::any(count)));
    store.setParameter(
        ElementIdHashedString("DownScale", "DownScale"),
        NamedValue(
            "setThreadingStrategy",
            boost::any(std::string(numThreads_ == 1 || numThreads_ == 3 ? "planes" : "stripes"))));
}

ZariRar::ErrorValue OxelInternalImageHandler::setAllocator(
    const ZariRar::ZariRarMemoryAllocator& allocator) {
    return allocator_->install(allocator);
}

// a becomes a times b, both row-major: element (i,j) is row i of a times column j of b, built in
// product so that a is not read after being overwritten.
ZariRar::ErrorValue OxelInternalImageHandler::multiplyMatrix3x3(double a[9], const double b[9]) {
    try {
        double product[9];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                product[3 * i + j] =
                    a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
            }
        }
        std::memcpy(a, product, sizeof(product));
    } catch (...) {
        return ZariRar::ErrorValue(
            "OxelInternalImageHandler::process Error in internal matrix calculation.");
    }
    return ZariRar::ErrorValue();
}

ZariRar::ErrorValue OxelInternalImageHandler::copyOutput(const Brovik::img<unsigned short>& image,
                                                         ZariRar::RgbImageData& rgb) {
    return outputCopier_.copy(image, rgb);
}

ZariRar::ErrorValue OxelInternalImageHandler::sampleBuffer(uint64_t samples, uint16_t*& buffer) {
    buffer = nullptr;
    // The buffer only grows: a request up to the current capacity reuses it, so the capacity is
    // the largest count asked for.
    if (samples > sampleCapacity_) {
        // The input is released first, since the engine may still hold the old samples.
        releaseImageInput();
        samples_.reset();
        // The capacity is zeroed before the new allocation, so a failed allocation leaves an
        // empty, consistent state.
        sampleCapacity_ = 0;
        samples_.reset(new (std::nothrow) uint16_t[samples]);
        if (!samples_) {
            // The size is reported in bytes, two per 16-bit sample.
            return ZariRar::ErrorValue("Error allocating %llu bytes of memory",
                                       static_cast<unsigned long long>(samples * 2));
        }
        sampleCapacity_ = samples;
    }
    buffer = samples_.get();
    return ZariRar::ErrorValue();
}

}  // namespace ZariRarPrivate
