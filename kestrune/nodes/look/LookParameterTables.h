#pragma once

#include <string>
#include <vector>

#include "framework/NodeMessage.h"

// The default messages of the look node types, one table per type, but for
// the threading messages, which the CPU nodes declare themselves. The node
// bases declare their parameters with these names and defaults; the plug-in
// reports what a fresh node declares.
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
