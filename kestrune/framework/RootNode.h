#pragma once

#include <cstdint>

#include "framework/NamedValue.h"
#include "framework/Node.h"

class InputManager;

// Second base of the source nodes: the input manager and the playback mode.
class RootNode {
public:
    enum Mode : uint32_t { ModeNone = 0, ModePlayback = 1, ModeRecord = 2, ModeLiveView = 3 };
    static constexpr const char* kModeMessageName = "mode";

    virtual ~RootNode() = default;

    // Called right after inputManager was set.
    virtual void inputManagerAttached() = 0;
    // Whether the node wants to run for the coming frame.
    virtual bool wantsRun() = 0;

    // Not owned; may hold input bindings for the node.
    InputManager* inputManager = nullptr;
    uint32_t mode = ModeNone;
    bool modeChanged = true;

protected:
    // Answers "mode" ("None", "Playback", "Record", "LiveView"; "Stop" keeps the mode).
    Node::MsgResult receiveMode(const Node& node, const NamedValue& message);
    // Stores one ImageMetaData record, under "ImageMetaData", in the out port
    // bound to each input that the input manager lists for the node.
    void attachImageMetaData(Node& node) const;
};
