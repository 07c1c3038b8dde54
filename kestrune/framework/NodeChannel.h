#pragma once

#include <cstdint>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NodeComHub.h"

// The message batch of one graph processor: one node at a time opens it,
// puts values and closes it, which hands the batch to the hub. Not locked:
// only the node the processor is running uses it.
class NodeChannel {
public:
    explicit NodeChannel(NodeComHub* hub) : hub_(hub) {}

    ErrorValue open(const ElementIdHashedString& node);
    ErrorValue put(const NamedValue& value, int32_t save);
    ErrorValue close();

    bool isOpen() const { return open_; }
    const std::vector<NodeChannelEntry>& entries() const { return entries_; }

private:
    NodeComHub* hub_;
    ElementIdHashedString opener_;
    bool open_ = false;
    std::vector<NodeChannelEntry> entries_;
};
