#pragma once

#include <string>
#include <vector>

#include "framework/NodeMessage.h"

// The default messages of the look node types, one table per type, in the
// order the node interfaces enter them. The node bases take their names and
// starting values from the same entries the plug-in reports, so both agree.
namespace LookParameterTables {

using Table = std::vector<NodeMessage>;

const Table& colorDecisionList();
const Table& colorDecisionListVyd();
const Table& printerLights();
const Table& toneMapLut();

// The entry of that name; throws ErrorValue when the table has none.
const NodeMessage& entry(const Table& table, const std::string& name);
const std::string& defaultText(const Table& table, const std::string& name);

}  // namespace LookParameterTables
