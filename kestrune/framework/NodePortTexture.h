#pragma once

#include <string>

#include "framework/NodePort.h"

// Texture ports over the GPU texture handle type, which copies by sharing its
// GPU storage and is built empty from a GPU context.
template <class Texture>
class NodePortOutTextureOf : public NodePortOut {
public:
    template <class Context>
    NodePortOutTextureOf(Node* owner, Context context, const std::string& name)
        : NodePortOut(owner, name, DataType(DataType::Texture, 0)), texture(context) {}

    // The texture stays: GPU memory is kept for the next frame.
    bool freeData() override { return false; }

    // Shares the given texture's storage.
    void setTexture(const Texture& newTexture) {
        texture = newTexture;
        dirty = false;
    }

    Texture texture;
};

template <class Texture>
class NodePortInTextureOf : public NodePortIn {
public:
    NodePortInTextureOf(Node* owner, const std::string& name)
        : NodePortIn(owner, name, DataType(DataType::Texture, 0)) {}

    // The connected texture; clears newData.
    Texture& getData() {
        Texture& texture = connectedAs<NodePortOutTextureOf<Texture>>().texture;
        newData = false;
        return texture;
    }
};

namespace vandor {
class Texture;
}  // namespace vandor

// The ports of the GPU nodes (include framework/GpuTexture.h to use them).
using NodePortOutTexture = NodePortOutTextureOf<vandor::Texture>;
using NodePortInTexture = NodePortInTextureOf<vandor::Texture>;
