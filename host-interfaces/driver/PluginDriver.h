#pragma once

#include <cstddef>
#include <string>

#include "host/FXNode.h"
#include "host/FXNodePlugin.h"

// Loads an effect-node plug-in the way the host does and calls its entry points.
class NodePluginDriver {
public:
    NodePluginDriver() = default;
    ~NodePluginDriver();
    NodePluginDriver(const NodePluginDriver&) = delete;
    NodePluginDriver& operator=(const NodePluginDriver&) = delete;

    // Opens the plug-in and finds all four entry points; false with error() set otherwise.
    bool open(const std::string& path);
    const std::string& error() const { return error_; }

    struct Info {
        std::string uuid;
        std::string display_name;
        // How many bytes of the caller's buffer FXNode_info wrote.
        size_t bytes_written;
    };
    Info info() const;

    FXNode* create() const { return create_ ? create_() : nullptr; }
    FXNode* load_v2(RegV* record) const { return load_v2_ ? load_v2_(record) : nullptr; }
    FXNode* load_v3(DbDataset* dataset) const { return load_v3_ ? load_v3_(dataset) : nullptr; }

private:
    void* library_ = nullptr;
    std::string error_;
    FXNodeInfoFunction info_ = nullptr;
    FXNodeCreateFunction create_ = nullptr;
    FXNodeLoadV2Function load_v2_ = nullptr;
    FXNodeLoadV3Function load_v3_ = nullptr;
};
