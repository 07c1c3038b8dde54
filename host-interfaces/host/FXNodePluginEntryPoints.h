#pragma once

#include <cstring>
#include <memory>

#include "host/FXNodePlugin.h"

namespace fxnode_plugin {

// Nothing may be thrown into the host: a node that fails to build or load is
// answered with null.
template <class Node, class Load>
FXNode* makeNode(Load load) {
    try {
        auto node = std::make_unique<Node>();
        load(node.get());
        return node.release();
    } catch (...) {
        return nullptr;
    }
}

template <class Node>
const char* info(char* uuid) {
    if (uuid) {
        std::memcpy(uuid, Node::type_id, FXNODE_UUID_BYTES);
    }
    return Node::display_name;
}

}  // namespace fxnode_plugin

// Defines the four exported entry points of a plug-in whose one node type is
// Node: it has type_id, display_name, load_reg and load_db.
#define FXNODE_PLUGIN_ENTRY_POINTS(Node)                                                         \
    const char* FXNode_info(char* uuid) {                                                        \
        return fxnode_plugin::info<Node>(uuid);                                                  \
    }                                                                                            \
    FXNode* FXNode_create() {                                                                    \
        return fxnode_plugin::makeNode<Node>([](Node* node) { FXNode_register(node); });         \
    }                                                                                            \
    FXNode* FXNode_loadV2(RegV* record) {                                                        \
        return fxnode_plugin::makeNode<Node>([record](Node* node) { node->load_reg(record); });  \
    }                                                                                            \
    FXNode* FXNode_loadV3(DbDataset* dataset) {                                                  \
        return fxnode_plugin::makeNode<Node>([dataset](Node* node) { node->load_db(dataset); }); \
    }
