#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin/StandinHost.h"

// The stand-in's colour settings: valid for times from first to last.
struct qvColorSettings {
    double first;
    double last;
};

// What the host keeps for each node.
struct FXNodeHostState {
    static constexpr int max_inputs = 8;

    std::string name;
    std::string filenamespec;
    int width = 0;
    int height = 0;
    double aspect = 1.0;
    FXNode* inputs[max_inputs] = {};
    unsigned flags[4] = {};
    unsigned input_mode[max_inputs] = {};
    double input_slip[max_inputs] = {};
    bool has_colors = false;
    qvColorSettings colors{0.0, 0.0};
    // Project, group and construct names; absent when the flag is false.
    bool has_names[3] = {};
    std::string names[3];

    std::vector<std::unique_ptr<CWidget>> widgets;
    std::vector<standin::ControlStep> steps;
    std::vector<standin::Notification> notifications;
    std::vector<std::pair<int, int>> invalidations;
    int overlay_updates = 0;
};

namespace standin::detail {

// Everything the stand-in host keeps process-wide.
struct HostGlobals {
    std::recursive_mutex mutex;

    std::string host_directory;
    std::string code_directory;
    int node_width = 1920;
    int node_height = 1080;
    double node_aspect = 1.0;

    std::vector<Message> messages;
    bool debug_output = false;
    std::map<int, int> states;
    std::vector<FXNode*> registered;

    std::string browser_choice;
    std::vector<FileBrowserCall> browser_calls;
    std::vector<AspectSync> aspect_syncs;

    std::set<const _image_str*> live_images;
    std::vector<Allocation> allocations;
    std::function<bool(int, int, int, int)> refuse_images;
    std::function<bool(size_t)> refuse_memory;
    std::vector<CopyImageCall> copy_image_calls;
    std::vector<CopyRegionCall> copy_region_calls;
    std::function<bool(const _image_str*, const _image_str*)> fail_copy_image;
    bool default_context_available = true;
    std::vector<RenderCall> render_calls;
    bool fail_render = false;

    int max_audio_channels = 16;
    bool track_manager_available = true;
    std::vector<std::string> open_tracks;

    // The key store, read from the key file on first use after a change of
    // the host directory.
    bool keys_loaded = false;
    std::map<std::string, std::string> keys;
};

HostGlobals& globals();
using Lock = std::lock_guard<std::recursive_mutex>;

// <host directory>/<sub>; "" when no host directory is set.
std::string host_path(const std::string& sub);
bool valid_image(const _image_str* image);

}  // namespace standin::detail
