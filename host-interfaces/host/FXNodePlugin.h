#pragma once

#include <cstddef>

class FXNode;
class RegV;
class DbDataset;

// The entry points every effect-node plug-in exports by name.
#define FXNODE_EXPORT extern "C" __attribute__((visibility("default")))

// FXNode_info writes the node type identifier and its terminator.
constexpr size_t FXNODE_UUID_BYTES = 37;

FXNODE_EXPORT const char* FXNode_info(char* uuid);
FXNODE_EXPORT FXNode* FXNode_create();
FXNODE_EXPORT FXNode* FXNode_loadV2(RegV* record);
FXNODE_EXPORT FXNode* FXNode_loadV3(DbDataset* dataset);

using FXNodeInfoFunction = const char* (*)(char* uuid);
using FXNodeCreateFunction = FXNode* (*)();
using FXNodeLoadV2Function = FXNode* (*)(RegV* record);
using FXNodeLoadV3Function = FXNode* (*)(DbDataset* dataset);
