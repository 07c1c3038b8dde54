#pragma once

#include <cstdint>
#include <memory>
#include <map>
#include <string>

#include "castrel/CastrelUnfinishedFolder.h"
#include "castrel/CastrelWrittenMedia.h"
#include "host/SequentialOutputNode.h"

class COption;
class CBoolean;
class ShMem;
struct export_format_str;

// The export node: writes the host's frames and audio as DNxHD or DV media in MXF files, through
// the encoder process Mordane.
class CastrelNode : public SequentialOutputNode {
public:
    static constexpr const char* type_id = "14844cc0-ee2c-11de-8a39-0800200c9a66";
    static constexpr const char* display_name = "MXF Castrel";
    static constexpr const char* filename_spec = "#name";
    static constexpr const char* output_extension = "aaf";
    static constexpr const char* codec_key = "AmtCodec";
    static constexpr int node_kind = 6;
    static constexpr int max_channel_boxes = 16;
    // Host flag: the output directories sit in a directory of their own.
    static constexpr unsigned own_parent_directory_flag = 1u << 27;
    // Image flag: the image is ready for the host's converters.
    static constexpr unsigned image_prepared_flag = 2048;

    CastrelNode();
    ~CastrelNode() override;

    const char* get_display_name() override;
    bool get_size(int& width, int& height) override;
    void get_format(int& a, int& b) override;
    double get_fps() override;
    double get_aspect() override;
    int get_node_kind() override;
    const char* get_output_extension() override;
    const char* get_output_format(int& a, int& b) override;
    int process_frame(double time, _image_str** inputs, _image_str* output) override;
    bool setup_controls(CWidget* parent, int tabs) override;
    bool notify_control_changed(CWidget* control, int kind, double value) override;
    void context_select() override;
    bool DeleteOutputFiles() override;
    bool read_reg(RegV* record) override;
    bool write_reg(RegV* record) override;
    track* GetInputTrack(const char* directory) override;
    bool FreeInputTrack(track* input) override;
    bool StartOutput() override;
    void StopOutput() override;
    bool OpenTrack(const char* path, int unused, TimeCode* start, const char* tape,
                   TimeCode* sound_start, const char* sound_roll) override;
    void CloseTrack() override;
    bool WriteFrame(int frame, IBuffer* buffer) override;
    FXNode* CreateInputNode(const char* path) override;

    // The remembered codec row of the process, and the codec option's items.
    static int remembered_codec();
    static const char* codec_option_list();

private:
    // The audio of one frame, converted and interleaved in the output buffer: samples a track,
    // of which the source delivered the first `delivered`.
    struct FrameAudio {
        int samples = 0;
        int delivered = 0;
    };

    const export_format_str& chosen_row() const;
    // The folder a first deletion of the file table's entry acts on.
    UnfinishedFolder folder_of(const std::string& entry) const;
    // The unfinished folder that governs the entry: its own, or the one whose folder or path the
    // entry names another way; unfinished_.end() when none does.
    std::map<std::string, UnfinishedFolder>::const_iterator unfinished_of(
        const std::string& entry) const;
    // Deletes what the exports wrote in a folder of the file table, then the folder (and, with
    // folder.parent_too, its parent) when empty; false, with a warning, when the folder stays or
    // cannot be looked at, and then folder is what stayed. A retry acts on what the failed
    // deletion left.
    bool delete_output_folder(const std::string& entry, UnfinishedFolder& folder, bool retry);
    // How a retry goes on from what the folder's path leads to now: the entry is done, or stays
    // (warned), or the folder (folder.key, which may change to the folder there now) is cleared.
    enum class RetryStart { done, stays, clear };
    RetryStart retry_start(const std::string& entry, UnfinishedFolder& folder);
    // Why an image cannot be written to the open file; empty when it can.
    std::string video_refusal(const _image_str& image, size_t data_area) const;
    bool write_video(ShMem* channel, _image_str* image, int frame);
    // Gets and converts the audio of frame; false, with the reason told, when it cannot go out.
    bool fetch_audio(size_t data_area, int frame, FrameAudio& audio);
    bool write_audio(ShMem* channel, int frame, const FrameAudio& audio);
    bool grow(std::unique_ptr<uint8_t[]>& buffer, size_t& capacity, size_t bytes);
    // "Castrel: Failed to <action>: <text>", then the file it concerns.
    void report(const char* action, const std::string& text);

    int component_bits_ = 8;
    int width_ = 0;
    int height_ = 0;
    // The id of the file this node holds open, while the encoder says it holds one
    // (holds_track): an id of a closed or refused file may be another node's.
    int32_t track_id_ = 0;
    double audio_rate_ = 48000.0;
    int source_channels_ = 0;
    int enabled_channels_ = 0;
    int source_bits_ = 16;
    int output_bits_ = 16;
    int source_bytes_per_sample_ = 2;
    int output_bytes_per_sample_ = 2;
    std::unique_ptr<uint8_t[]> source_audio_;
    size_t source_audio_capacity_ = 0;
    std::unique_ptr<uint8_t[]> output_audio_;
    size_t output_audio_capacity_ = 0;
    uint32_t enabled_mask_ = 0;
    // An error of the audio source is told once an export.
    bool audio_error_told_ = false;
    COption* codec_ = nullptr;
    COption* range_ = nullptr;
    CBoolean* channel_boxes_[max_channel_boxes] = {};
    int channel_box_count_ = 0;
    std::unique_ptr<std::string> output_path_;

    bool encoder_user_ = false;
    // What this node's exports made, so that only that is ever deleted.
    WrittenMedia written_;
    // The entries of the file table that a deletion left, each with the folder as it found it,
    // so that the deletion that finishes them acts on what that one left.
    std::map<std::string, UnfinishedFolder> unfinished_;
};
