#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Krl.h"

// Loads an output plug-in the way the host does and calls its entry point,
// with one host context per instance.
class KrlPluginDriver {
public:
    KrlPluginDriver() = default;
    ~KrlPluginDriver();
    KrlPluginDriver(const KrlPluginDriver&) = delete;
    KrlPluginDriver& operator=(const KrlPluginDriver&) = delete;

    // Opens the plug-in and finds both symbols; false with error() set otherwise.
    bool open(const std::string& path);
    const std::string& error() const { return error_; }

    const KrlInfo* info() const { return info_; }

    // A fresh context of the stand-in host, owned by the driver: the host's
    // bytes filled with a pattern, get_interface set, no instance record.
    KrlContext* new_context();

    bool act(KrlContext* context, int action, void* data = nullptr, uint64_t extra = 0) const;
    bool start(KrlContext* context) const { return act(context, KRL_ACTION_INIT); }
    bool end(KrlContext* context) const { return act(context, KRL_ACTION_EXIT); }
    // Prepares the target as the host does (viewport and projection over
    // width x height), then asks for a frame of the stand-in's output.
    bool render(KrlContext* context, int width, int height, double time = 0.0) const;

private:
    void* library_ = nullptr;
    std::string error_;
    const KrlInfo* info_ = nullptr;
    KrlActionFunction action_ = nullptr;
    std::vector<std::unique_ptr<KrlContext>> contexts_;
};
