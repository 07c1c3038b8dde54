#include <cstring>
#include <memory>

#include "castrel/CastrelNode.h"
#include "host/FXNodePlugin.h"

namespace {

// Nothing may be thrown into the host.
template <class Load>
FXNode* make_node(Load load) {
    try {
        auto node = std::make_unique<CastrelNode>();
        load(node.get());
        return node.release();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

const char* FXNode_info(char* uuid) {
    if (uuid) {
        std::memcpy(uuid, CastrelNode::type_id, FXNODE_UUID_BYTES);
    }
    return CastrelNode::display_name;
}

FXNode* FXNode_create() {
    return make_node([](CastrelNode* node) { FXNode_register(node); });
}

FXNode* FXNode_loadV2(RegV* record) {
    return make_node([record](CastrelNode* node) { node->load_reg(record); });
}

FXNode* FXNode_loadV3(DbDataset* dataset) {
    return make_node([dataset](CastrelNode* node) { node->load_db(dataset); });
}
