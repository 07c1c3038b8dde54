#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Audio.h"
#include "host/ColorLut.h"
#include "host/Controls.h"
#include "host/FXNode.h"
#include "host/Image.h"
#include "host/NorvoApi.h"
#include "standin/StandinKrl.h"

// What tests use to drive the stand-in host and to read what it recorded.
namespace standin {

// Forgets every record and hook and restores the defaults below; the host
// directory is kept.
NORVO_API void reset();

// Root of the file helpers: file_ensure_directory("Settings", ...) resolves to
// <root>/Settings/..., relative file_find paths are looked up below it, and the
// configuration key file is <root>/Settings/host-keys.cfg.
NORVO_API void set_host_directory(const std::string& root);
NORVO_API std::string host_directory();
NORVO_API std::string key_file_path();
NORVO_API void set_code_directory(const std::string& directory);

// Size and aspect every new node starts with (1920 x 1080, 1.0).
NORVO_API void set_default_node_format(int width, int height, double aspect);

// Messages.
enum class Level { error, warning, continuation, debug };
struct Message {
    Level level;
    std::string text;
};
NORVO_API std::vector<Message> messages();
NORVO_API void clear_messages();
NORVO_API void set_debug_output(bool on);

// Host state words (qvrv_state).
NORVO_API void set_state(int which, int value);

// Nodes and their inputs.
NORVO_API std::vector<FXNode*> registered_nodes();
// Connects source (or null) to an input and tells the node, as the host does.
NORVO_API void connect_input(FXNode* node, int input, FXNode* source);
// Gives the node a new output size and tells it.
NORVO_API void change_output_size(FXNode* node, int width, int height);
NORVO_API void set_input_mode(FXNode* node, int input, unsigned mode);
NORVO_API void set_input_slip(FXNode* node, int input, double slip);
// Colour settings the node answers for times from first to last.
NORVO_API void set_color_settings(FXNode* node, double first, double last);
// The node's project, group and construct names (null: the host has none).
NORVO_API void set_node_names(FXNode* node, const char* project, const char* group,
                              const char* construct);

struct Notification {
    CWidget* control;
    int kind;
    double value;
};
// Calls that reached FXNode::notify_control_changed.
NORVO_API std::vector<Notification> base_notifications(FXNode* node);
NORVO_API std::vector<std::pair<int, int>> invalidated_ranges(FXNode* node);
NORVO_API int overlay_update_requests(FXNode* node);
NORVO_API void clear_node_records(FXNode* node);

// Controls in creation order, with the layout steps between them.
enum class Step { label, option, numeric, text, boolean, action, next_row, add_group, leave_group };
struct ControlStep {
    Step step;
    CWidget* widget;   // null for layout steps
    std::string text;  // the label's text or the group's name
};
NORVO_API std::vector<ControlStep> control_steps(FXNode* node);
// The control named name, or null.
NORVO_API CWidget* control(FXNode* node, const std::string& name);
NORVO_API CNumeric* numeric(FXNode* node, const std::string& name);
NORVO_API COption* option(FXNode* node, const std::string& name);
NORVO_API CText* text(FXNode* node, const std::string& name);
// Sets a numeric value, an option index or a check box as the user does and
// reports it to the node with kind; an action is pressed. Answers the node's
// answer (false when there is no such control).
NORVO_API bool change(FXNode* node, const std::string& name, double value, int kind);
NORVO_API bool change_text(FXNode* node, const std::string& name, const std::string& value,
                           int kind);

// The file the next qvFileBrowser picks ("" cancels the browser).
NORVO_API void set_file_browser_choice(const std::string& path);
struct FileBrowserCall {
    std::string title;
    CText* target;
    bool flag;
    std::string extensions;
};
NORVO_API std::vector<FileBrowserCall> file_browser_calls();

struct AspectSync {
    double aspect;
    int width;
    int height;
};
NORVO_API std::vector<AspectSync> aspect_syncs();

// Images. A new image's samples all hold fresh_sample, so that a picture
// area nothing was written to shows.
constexpr uint16_t fresh_sample = 0xA5A5;
struct ImageDeleter {
    void operator()(_image_str* image) const { mem_free_image(image); }
};
using Image = std::unique_ptr<_image_str, ImageDeleter>;
NORVO_API Image make_image(int width, int height, int depth, unsigned flags = 0);
// The samples of pixel (x, stored row).
NORVO_API uint16_t* pixel(_image_str* image, int x, int row);
NORVO_API const uint16_t* pixel(const _image_str* image, int x, int row);
NORVO_API void fill(_image_str* image, const std::vector<uint16_t>& samples);

struct Allocation {
    int width;
    int height;
    int depth;
    unsigned flags;
    int heap;
    bool granted;
};
NORVO_API std::vector<Allocation> allocations();
NORVO_API size_t live_images();
// Allocations the predicate answers true for are refused.
NORVO_API void refuse_images(
    std::function<bool(int width, int height, int depth, int heap)> refuse);
NORVO_API void refuse_memory(std::function<bool(size_t bytes)> refuse);

enum class Filter { nearest, box, triangle };
// The filter a host filter id resamples with.
NORVO_API Filter effective_filter(int id);

struct CopyImageCall {
    int destination_width;
    int destination_height;
    int source_width;
    int source_height;
    int filter;
    bool done;
};
struct CopyRegionCall {
    int destination_width;
    int destination_height;
    int dx;
    int dy;
    int source_width;
    int source_height;
    int sx;
    int sy;
    int width;
    int height;
    bool done;
};
NORVO_API std::vector<CopyImageCall> copy_image_calls();
NORVO_API std::vector<CopyRegionCall> copy_region_calls();
// copy_image fails where the predicate answers true.
NORVO_API void fail_copy_image(
    std::function<bool(const _image_str* destination, const _image_str* source)> fail);
NORVO_API void set_default_context_available(bool available);

struct RenderCall {
    int width;
    int height;
    double time;
    const qvColorSettings* settings;
    const qv3DLut* lut;
};
NORVO_API std::vector<RenderCall> render_calls();
NORVO_API void fail_render(bool fail);

// Audio: the channel count qv_max_audio_channels answers (16).
NORVO_API void set_max_audio_channels(int channels);

// An audio source with a known signal: sample i (counted from time 0) of
// channel c is sample_value(c, i, bits). 16-bit samples travel in 2 bytes,
// 24-bit samples in 4-byte containers.
class NORVO_API TestAudioSource : public AudioSource {
public:
    TestAudioSource(double rate, int channels, int bits);

    static int32_t sample_value(int channel, int64_t index, int bits);

    bool get_audio_info(double& rate, int& channels, int& bits) override;
    int get_audio_samples(double seconds, void* buffer, int count,
                          qv_audio_info_str* format) override;

    // At most this many samples a channel are delivered by each call (-1: all).
    void set_delivery_limit(int samples) { limit_ = samples; }
    struct Call {
        double seconds;
        int count;
        int delivered;
    };
    const std::vector<Call>& calls() const { return calls_; }

private:
    double rate_;
    int channels_;
    int bits_;
    int limit_ = -1;
    std::vector<Call> calls_;
};

// Read-back of written media: whether AafTrackManager::GetInstance answers,
// and the paths of the tracks that are open.
NORVO_API void set_track_manager_available(bool available);
NORVO_API std::vector<std::string> open_tracks();

}  // namespace standin
