#pragma once

#include <string>
#include <vector>

#include "framework/NodeMessage.h"

// The default messages of the camera-curve node types, one table per type
// ("QLut16to12" and "QLut12to16" share one), each ending with the three
// threading messages. The node parameters take their names, types and
// defaults from these tables and the plug-in reports them, so every user of
// a type's names sees the same entries. The double defaults are the "%f" texts
// of the built-in records.
namespace CurveParameterTables {

using Table = std::vector<NodeMessage>;

const Table& logK();
const Table& logKv3();
const Table& toneMapCurve();
const Table& toneMapCurveV3();
const Table& gammaCurveV3();
const Table& camera2VideoCurve();
const Table& camera2VideoCurveV3();
const Table& qLut();

// The entry of that name; throws ErrorValue when the table has none.
const NodeMessage& entry(const Table& table, const std::string& name);
// Its default text.
const std::string& defaultText(const Table& table, const std::string& name);

}  // namespace CurveParameterTables
