#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/GraphFragments.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"
#include "core/Decipher.h"

class NodePluginInterface;

namespace ZariRarPrivate {

// Joins and edits the fragments for the settings into one description:
// (fragments, settings, thread count, threading model, thread group id) ->
// `description`, or the failure.
using GraphEditor = std::function<ZariRar::ErrorValue(
    const GraphFragments& fragments, const ZariRar::ZariRarDecoderSettings& settings,
    int32_t threads, const std::string& threadingModel, const std::string& groupId,
    std::string& description)>;

// One node plug-in of the handler and the text its failure is reported with.
struct PluginRow {
    // A new plug-in, handed to the plug-in manager; null: the row fails with
    // its text.
    NodePluginInterface* (*create)() = nullptr;
    const char* failure = "";
};

constexpr size_t kPluginRowCount = 9;

// Everything an image handler is built from: its plug-ins in registration
// order, the enciphered fragments and names, and the editor of each
// processing version (an empty editor: none yet).
struct ImageHandlerResources {
    std::array<PluginRow, kPluginRowCount> plugins;
    // A resource without bytes stands for an empty fragment.
    std::array<StoredResource, kGraphFragmentCount> fragments{};
    StoredResource colorSwitchName{nullptr, 0};
    StoredResource curveDumpSwitchName{nullptr, 0};
    GraphEditor editorV1;
    GraphEditor editorV3;
    GraphEditor editorV4;
};

// The rows of the library's plug-ins, with their failure texts.
std::array<PluginRow, kPluginRowCount> productionPluginRows();

// The resources handlers are built from: the library's own unless a caller
// put others in place.
const ImageHandlerResources& imageHandlerResources();
// Puts `resources` in place for handlers built from now on (null: the
// library's own again) and answers the previous ones. The record must outlive
// every handler built from it.
const ImageHandlerResources* replaceImageHandlerResources(const ImageHandlerResources* resources);

}  // namespace ZariRarPrivate
