/*
 * Builds the record that image handlers are made from: plug-in factories, enciphered fragments and
 * switch names, and graph editors. It also lets a caller swap in another record. The production
 * record is made on the first lookup that finds no replacement and is kept for the process. A
 * replacement set through the atomic pointer takes precedence at every lookup.
 */
#include "api/ImageHandlerResources.h"

#include <atomic>

#include "StoredResources/colorAltSwitch.h"
#include "StoredResources/curveDumpSwitch.h"
#include "api/GraphEditors.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/curves/CameraLutsPlugin.h"
#include "nodes/input/ImageInputPlugin.h"
#include "nodes/look/LookPlugin.h"
#include "nodes/paste/PastePlugin.h"
#include "nodes/resize/ResizePlugin.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace ZariRarPrivate {

namespace {

template <class Plugin>
NodePluginInterface* makePlugin() {
    return new Plugin();
}

using ThrowingEditor = std::string (*)(const GraphFragments&,
                                       const ZariRar::ZariRarDecoderSettings&, int,
                                       const std::string&, const std::string&);

// An editor that throws its failure, as the handler's hook that returns it.
GraphEditor editorHook(ThrowingEditor editor) {
    // The editor's thrown ErrorValue becomes the hook's return value. On success, description
    // holds the edited text and an empty ErrorValue is returned. Exceptions of other types pass
    // through.
    return
        [editor](const GraphFragments& fragments, const ZariRar::ZariRarDecoderSettings& settings,
                 int32_t threads, const std::string& threadingModel, const std::string& groupId,
                 std::string& description) {
            try {
                description = editor(fragments, settings, threads, threadingModel, groupId);
            } catch (const ZariRar::ErrorValue& failure) {
                return failure;
            }
            return ZariRar::ErrorValue();
        };
}

ImageHandlerResources makeProductionResources() {
    ImageHandlerResources resources;
    resources.plugins = productionPluginRows();
    resources.fragments = storedGraphFragments();
    resources.editorV1 = editorHook(parameteriseGraphV1);
    resources.editorV3 = editorHook(parameteriseGraphV3);
    resources.editorV4 = editorHook(parameteriseGraphV4);
    // Only the still enciphered names go in; the handler deciphers them with its own key.
    resources.colorSwitchName = StoredResources::colorAltSwitch;
    resources.curveDumpSwitchName = StoredResources::curveDumpSwitch;
    return resources;
}

std::atomic<const ImageHandlerResources*> replacement{nullptr};

}  // namespace

std::array<PluginRow, kPluginRowCount> productionPluginRows() {
    // Order matters: a handler registers the rows in this order and throws the text of the first
    // row that fails.
    return {{
        {&makePlugin<ImageInputPlugin>, "Error initialising image reader"},
        {&makePlugin<BayerSensorPlugin>, "Error initialising bayer proxy"},
        {&makePlugin<DownScaleNodesPlugin>, "Error initialising downscaling"},
        {&makePlugin<NodeImgProcResizePlugin>, "Error initialising resizing"},
        {&makePlugin<ColorNodesPlugin>, "Error initialising white balance"},
        {&makePlugin<CameraLutsPlugin>, "Error initialising camera luts"},
        {&makePlugin<ViewerPlugin>, "Error initialising image output"},
        {&makePlugin<PasteNodesPlugin>, "Error initialising paste node"},
        {&makePlugin<LookPlugin>, "Error initialising look node"},
    }};
}

const ImageHandlerResources& imageHandlerResources() {
    // The replacement is read at every call, so handlers built after a swap see the new record.
    if (const ImageHandlerResources* other = replacement.load()) {
        return *other;
    }
    static const ImageHandlerResources production = makeProductionResources();
    return production;
}

const ImageHandlerResources* replaceImageHandlerResources(const ImageHandlerResources* resources) {
    // Returns the record in place before, or null when the production record was in use.
    return replacement.exchange(resources);
}

}  // namespace ZariRarPrivate
