/*
 * Turns the text of a "mode" message into a RootNode mode, and marks a change and dirties the
 * outputs only when the mode really differs. Also stores image metadata on the out ports that the
 * input manager binds to the node's inputs.
 */
#include "framework/RootNode.h"

#include <boost/shared_ptr.hpp>

#include <string>

#include "core/ImageMetaData.h"
#include "core/MetaDataMap.h"
#include "framework/InputManager.h"
#include "framework/NodePort.h"

namespace {

// False for a text that names no mode.
bool modeFromText(const std::string& text, uint32_t current, uint32_t& mode) {
    if (text == "Playback") {
        mode = RootNode::ModePlayback;
    } else if (text == "LiveView") {
        mode = RootNode::ModeLiveView;
    } else if (text == "Record") {
        mode = RootNode::ModeRecord;
    } else if (text == "None") {
        mode = RootNode::ModeNone;
    } else if (text == "Stop") {
        // Stop maps to the current mode, so it is accepted and then reported as no change below.
        mode = current;
    } else {
        return false;
    }
    return true;
}

}  // namespace

Node::MsgResult RootNode::receiveMode(const Node& node, const NamedValue& message) {
    return applyMessageValue<std::string>(
        node.id, message, [this](const std::string& text, Node::MsgResult& result) {
            uint32_t newMode = mode;
            if (!modeFromText(text, mode, newMode)) {
                result.setError(Node::Failed, "Invalid mode '%s'", text.c_str());
                return;
            }
            // Receiving Playback twice: the second message clears modeChanged and leaves the
            // outputs clean.
            if (newMode == mode) {
                modeChanged = false;
                return;
            }
            mode = newMode;
            modeChanged = true;
            result.outputsDirty = true;
        });
}

void RootNode::attachImageMetaData(Node& node) const {
    const ElementIdHashedString& id = node.id;
    // Without an input manager, or when it does not know this root, no metadata is attached.
    if (inputManager == nullptr || !inputManager->hasRootNode(id)) {
        return;
    }
    for (const std::string& input : inputManager->getInputNames(id)) {
        NodePortOut* port = node.getOutPort(inputManager->getInputBinding(id, input));
        const boost::shared_ptr<ImageMetaData> record(
            new ImageMetaData(id.getTypeName(), id.getInstanceName(), port->getName(), input));
        port->metaData.set(new MetaDatum("ImageMetaData", record));
    }
}
