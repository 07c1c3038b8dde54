#pragma once

#include <cstdint>
#include <string>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"
#include "nodes/scale/MultiphaseFilterSet.h"

// "DownScaleFilterFile": the path of a filter-set XML file and the set read
// from it. A new path sets mReload; the node loads before its next run.
class DownScaleFilterFileNodeBase {
public:
    static const char* const kFilterFileMessage;
    // Filter-set files are small; a larger file or no regular file is refused,
    // so that a device or a pipe is never read without end.
    static constexpr uint64_t kMaxFileBytes = 1024 * 1024;

    explicit DownScaleFilterFileNodeBase(const ElementIdHashedString& id);
    virtual ~DownScaleFilterFileNodeBase();

    // Return type 1 for a name the base does not know; a changed setting sets
    // outputsDirty. Never throws.
    Node::MsgResult parseMessage(const NamedValue& message);
    // Reads mFileName into mFilterSet.
    ErrorValue loadFilterFile();

    ParameterList parameters;
    NodeParameter<std::string> mFileName;
    MultiphaseFilterSet mFilterSet;
    bool mReload = true;

private:
    ElementIdHashedString mId;
};

// The whole file, when it is a regular file of at most maxBytes; throws ErrorValue.
std::string readFilterFileText(const std::string& path, uint64_t maxBytes);
