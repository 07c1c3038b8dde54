#include "castrel/CastrelNode.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "castrel/CastrelClipMedia.h"
#include "castrel/CastrelDescriptions.h"
#include "castrel/CastrelEncoder.h"
#include "castrel/CastrelFormats.h"
#include "encoder-channel/EncodeRequest.h"
#include "encoder-channel/MordaneShMem.h"
#include "encoder-channel/ShMemAutoLock.h"
#include "host/Audio.h"
#include "host/Config.h"
#include "host/Files.h"
#include "host/Messages.h"
#include "host/TimeCode.h"
#include "host/TrackManager.h"
#include "host/VideoConversion.h"
#include "video-packing/VideoPacking.h"

namespace {

// Process-wide state of the plug-in; touched only in construction, destruction and control
// notification, which the host makes from its own thread.
int node_count = 0;
int remembered_index = 0;
// Whether remembered_index came from the key store or a choice, so that row 0 is stored too.
bool remembered_known = false;
std::string codec_items;

constexpr int codec_changed_kind = 3;
constexpr const char* no_track_text = "no track is open";

// Mordane's reason for a failed request: the toolkit's texts name the clip's files, and where a
// name begins in them cannot be told.
std::string mordane_reason(const EncodeRequest& record) {
    return escaped_text(fieldText(record.errorText));
}

// The files that a folder which could not be deleted holds and the export did not write (the
// export's files that stay, kept, are named already): the first in listing order, so that the user
// knows what to move or remove, and how many more; "" when there are none.
std::string foreign_files_in(const std::string& directory, const std::set<std::string>& kept) {
    constexpr size_t named = 5;
    std::vector<std::string> foreign;
    if (flist* left = flist_new(directory.c_str(), 0)) {
        for (int i = 0; i < flist_count(left); ++i) {
            if (kept.count(flist_name(left, i)) == 0) {
                foreign.push_back(flist_name(left, i));
            }
        }
        flist_delete(left);
    }
    std::string text;
    for (size_t i = 0; i < foreign.size() && i < named; ++i) {
        text += (i == 0 ? "" : i + 1 == foreign.size() ? " and " : ", ");
        text += quoted_name(foreign[i]);
    }
    if (foreign.size() > named) {
        text += " and " + std::to_string(foreign.size() - named) + " more";
    }
    return text;
}

// Why what the folder holds cannot be told (an errno), or 0: its names must be listed and its
// files reached.
int unreadable_folder_error(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) {
        return errno;
    }
    closedir(listing);
    struct stat status {};
    return stat((directory + "/.").c_str(), &status) == 0 ? 0 : errno;
}

// Warns that the folder stays because it cannot be read or reached (how), with the reason.
void warn_folder_stays_unseen(const std::string& folder, const char* how, int error) {
    msgwarn(
        "Castrel: failed to delete file: %s: the folder cannot be %s (%s), so what it holds "
        "stays",
        folder.c_str(), how, std::strerror(error));
}

// A path as one spelling of it: its dots and doubled slashes resolved by the text alone, and no
// slash at its end.
std::string normal_path(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

void load_saved_codec() {
    if (node_count++ > 0) {
        return;
    }
    const int row = find_export_format(qvrv_get_key(CastrelNode::codec_key, nullptr));
    if (row >= 0) {
        remembered_index = row;
        remembered_known = true;
    }
}

}  // namespace

int CastrelNode::remembered_codec() {
    return remembered_index;
}

const char* CastrelNode::codec_option_list() {
    if (codec_items.empty()) {
        for (int row = 0; row < export_format_count; ++row) {
            if (row > 0) {
                codec_items += ',';
            }
            codec_items += export_formats[row].name;
        }
    }
    return codec_items.c_str();
}

CastrelNode::CastrelNode() {
    load_saved_codec();
    std::strncpy(node_type_id, type_id, sizeof node_type_id - 1);
    set_name(display_name);
    set_filenamespec(filename_spec);

    Label("Codec", "");
    codec_ = Option("codec", "%s", codec_option_list(), remembered_index);
    component_bits_ = chosen_row().component_bits;
    range_ = Option("Range", "Range: %s", "Video, Full", 0);
    NextRow();
    Label("Audio", "");
    int boxes = qv_max_audio_channels();
    boxes = boxes < 0 ? 0 : (boxes > max_channel_boxes ? max_channel_boxes : boxes);
    for (int n = 1; n <= boxes; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "audioChan%d", n);
        channel_boxes_[n - 1] = Boolean(name, name + std::strlen("audioChan"), false, false);
    }
    channel_box_count_ = boxes;
}

CastrelNode::~CastrelNode() {
    Close();
    release_track(this);
    if (encoder_user_) {
        stop_encoder_process();
    }
    if (--node_count == 0) {
        if (remembered_known && remembered_index >= 0 && remembered_index < export_format_count) {
            qvrv_set_key(codec_key, export_formats[remembered_index].name);
        }
        codec_items.clear();
        codec_items.shrink_to_fit();
    }
}

const export_format_str& CastrelNode::chosen_row() const {
    return chosen_format(codec_ ? codec_->index : 0);
}

const char* CastrelNode::get_display_name() {
    return display_name;
}

bool CastrelNode::get_size(int& width, int& height) {
    width = chosen_row().width;
    height = chosen_row().height;
    return false;
}

void CastrelNode::get_format(int& a, int& b) {
    a = 4;
    b = component_bits_ == 10 ? 2 : 0;
}

double CastrelNode::get_fps() {
    return chosen_row().frames_per_second;
}

double CastrelNode::get_aspect() {
    return chosen_row().aspect;
}

int CastrelNode::get_node_kind() {
    return node_kind;
}

const char* CastrelNode::get_output_extension() {
    return output_extension;
}

const char* CastrelNode::get_output_format(int& a, int& b) {
    get_format(a, b);
    return get_output_extension();
}

int CastrelNode::process_frame(double, _image_str** inputs, _image_str* output) {
    if (!output || !inputs || !inputs[0]) {
        return 0;
    }
    QvIContext* context = srv_get_default_icontext();
    if (!context) {
        return 1;
    }
    const int saved = context->get_filter();
    context->set_filter(int((get_input_mode(0) >> 8) & 0xF));
    context->copy_image(output, inputs[0]);
    context->set_filter(saved);
    return 1;
}

bool CastrelNode::setup_controls(CWidget* parent, int tabs) {
    const bool result = SequentialOutputNode::setup_controls(parent, tabs);
    const int w = Widget_default_size[0];
    const int sx = Widget_default_spacing[0];
    const int wide = int(1.5 * w);
    const WidgetRect codec = codec_->rect;
    codec_->place(codec.left, codec.top, codec.left + wide, codec.bottom);
    const int range_left = codec.left + sx + wide;
    range_->place(range_left, codec.top, range_left + w, codec.bottom);
    if (channel_box_count_ > 0) {
        const WidgetRect first = channel_boxes_[0]->rect;
        channel_boxes_[0]->place(first.left, first.top, first.left + 3 * w + 2 * sx, first.bottom);
        CWidget* boxes[max_channel_boxes];
        for (int i = 0; i < channel_box_count_; ++i) {
            boxes[i] = channel_boxes_[i];
        }
        Widget_make_pairs(boxes, channel_box_count_, true);
    }
    return result;
}

bool CastrelNode::notify_control_changed(CWidget* control, int kind, double value) {
    if (control == codec_ && kind == codec_changed_kind) {
        remembered_index = codec_->index;
        remembered_known = true;
        component_bits_ = chosen_row().component_bits;
    }
    return SequentialOutputNode::notify_control_changed(control, kind, value);
}

void CastrelNode::context_select() {
    if (media_generated()) {
        codec_->disable();
    } else {
        codec_->enable();
    }
}

bool CastrelNode::read_reg(RegV* record) {
    const int row = find_export_format(record ? record->get_string(codec_key) : nullptr);
    if (row >= 0) {
        *codec_ = row;
        component_bits_ = export_formats[row].component_bits;
    }
    return SequentialOutputNode::read_reg(record);
}

bool CastrelNode::write_reg(RegV* record) {
    if (record) {
        record->set_string(codec_key, chosen_row().name);
    }
    return SequentialOutputNode::write_reg(record);
}

// Clears the renders of the node's folders. In a folder, the node's own exports' files go, known
// by what was made; where no other node of this process has written, the clip's media that an
// earlier export left (one of another process, say) goes too, known by its name and by what it
// holds. Nothing else goes: a folder that then holds anything else stays, and the warning names
// what it holds that the export did not write. A file of the export's own that cannot be deleted
// is named on its own, with the reason, and never among those. A track written again in place
// since its clip closed is another program's. One folder is handled once, however many ways the
// table names it. A folder that stays stays in the file table, as this deletion found it, so that
// the deletion after the user has mended it acts on that folder alone, whichever way the table
// names it then and wherever the current folder has moved, removes only the export's files that
// stayed, and the clip can be rendered again.
bool CastrelNode::DeleteOutputFiles() {
    FreeFileTableTracks();
    const bool parent_flag = (get_flags(0) & own_parent_directory_flag) != 0;
    std::set<std::string> handled;
    std::set<FolderKey> handled_folders;
    // The entries of the unfinished folders that have governed an entry of this deletion.
    std::set<std::string> retried;
    // The folders that stay, from the last to the first, with what stayed of them.
    std::vector<std::string> unfinished;
    std::map<std::string, UnfinishedFolder> unfinished_folders;
    for (auto entry = file_table.rbegin(); entry != file_table.rend(); ++entry) {
        if (entry->empty() || !handled.insert(*entry).second) {
            continue;
        }
        const auto earlier = unfinished_of(*entry);
        const bool retry = earlier != unfinished_.end();
        // One folder is handled once, however the host names it.
        if (retry && !retried.insert(earlier->first).second) {
            continue;
        }
        UnfinishedFolder folder = retry ? earlier->second : folder_of(*entry);
        folder.parent_too = folder.parent_too || parent_flag;
        if (folder.identified && !handled_folders.insert(folder.key).second) {
            continue;
        }
        if (!delete_output_folder(*entry, folder, retry)) {
            unfinished.push_back(*entry);
            if (!folder.directory.empty()) {
                unfinished_folders.emplace(*entry, std::move(folder));
            }
        }
    }
    set_flags(0, get_flags(0) & ~own_parent_directory_flag);
    // What could not be removed stays the node's, so that its next deletion finishes it.
    file_table.assign(unfinished.rbegin(), unfinished.rend());
    std::set<FolderKey> folders;
    for (const auto& folder : unfinished_folders) {
        if (folder.second.identified) {
            folders.insert(folder.second.key);
        }
    }
    written_.forget_all_but(std::set<std::string>(unfinished.begin(), unfinished.end()), folders);
    unfinished_ = std::move(unfinished_folders);
    return unfinished.empty();
}

UnfinishedFolder CastrelNode::folder_of(const std::string& entry) const {
    UnfinishedFolder folder;
    folder.directory = written_.directory_of(entry);
    folder.identified = folder_key(folder.directory, folder.key) ||
                        written_.known_folder(folder.directory, folder.key);
    return folder;
}

std::map<std::string, UnfinishedFolder>::const_iterator CastrelNode::unfinished_of(
    const std::string& entry) const {
    const auto own = unfinished_.find(entry);
    if (own != unfinished_.end()) {
        return own;
    }
    // Another spelling of an unfinished folder's path, or a path to that very folder.
    const UnfinishedFolder named = folder_of(entry);
    const std::string path = normal_path(named.directory);
    for (auto folder = unfinished_.begin(); folder != unfinished_.end(); ++folder) {
        const UnfinishedFolder& record = folder->second;
        if ((named.identified && record.identified && named.key == record.key) ||
            (!path.empty() && normal_path(record.directory) == path)) {
            return folder;
        }
    }
    return unfinished_.end();
}

CastrelNode::RetryStart CastrelNode::retry_start(const std::string& entry,
                                                 UnfinishedFolder& folder) {
    const std::string quoted = quoted_name(entry);
    FolderKey found;
    int error = 0;
    switch (folder_at_path(folder, found, error)) {
        case FolderAtPath::gone:
            return RetryStart::done;
        case FolderAtPath::unseen:
            warn_folder_stays_unseen(quoted, "reached", error);
            return RetryStart::stays;
        case FolderAtPath::link:
            msgwarn(
                "Castrel: failed to delete file: %s: a link is there now instead of the folder "
                "the export wrote into, so what it leads to stays",
                quoted.c_str());
            return RetryStart::stays;
        case FolderAtPath::other_folder:
            if (written_.wrote_into(found)) {
                // This node's exports made files in the folder there now: those go.
                folder.key = found;
                folder.listed = false;
                folder.stayed.clear();
                return RetryStart::clear;
            }
            // An empty folder holds nothing of anyone's.
            if (file_delete(folder.directory.c_str())) {
                return RetryStart::done;
            }
            msgwarn(
                "Castrel: failed to delete file: %s: the folder there now is not the one the "
                "export wrote into, so what it holds stays",
                quoted.c_str());
            return RetryStart::stays;
        case FolderAtPath::same_folder:
            break;
    }
    // A failed deletion that could not look at the folder leaves it to the rules of a first one.
    if (!folder.identified) {
        folder.identified = true;
        folder.key = found;
    }
    return RetryStart::clear;
}

bool CastrelNode::delete_output_folder(const std::string& entry, UnfinishedFolder& target,
                                       bool retry) {
    const std::string folder = quoted_name(entry);
    const std::string& directory = target.directory;
    if (directory.empty()) {
        msgwarn("Castrel: failed to delete file: %s: the current folder cannot be read",
                folder.c_str());
        return false;
    }
    const std::string parent = parent_folder(directory);
    const auto delete_parent = [&] {
        if (target.parent_too && !parent.empty()) {
            file_delete(parent.c_str());
        }
    };
    const RetryStart start = retry ? retry_start(entry, target) : RetryStart::clear;
    if (start != RetryStart::clear) {
        if (start == RetryStart::done) {
            delete_parent();
        }
        return start == RetryStart::done;
    }
    // The export's files that stay, each named once with its reason, and the export's files that
    // another program has written again since, which are its now.
    std::set<std::string> kept;
    std::set<std::string> changed;
    if (target.identified) {
        written_.delete_files_in(target.key, directory, entry, kept, changed);
    }
    // A retry removes what its failed deletion could not: the node's own files, known without a
    // listing, and of an earlier export's media what stayed then. Only a folder that the node's
    // exports never made files in and that the failed deletion could not list is cleared as by a
    // first deletion.
    const bool own = target.identified && written_.wrote_into(target.key);
    if (retry && target.listed) {
        delete_stayed_files(target, entry, kept);
    } else if ((!retry || !own) && !written_.others_wrote_in(directory)) {
        ClipMedia(directory).delete_all(entry, kept, changed);
    }
    bool deleted = true;
    bool listed = false;
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
        // Only a folder that is not there, or whose parent is no folder, is gone; one that cannot
        // be looked at may hold the export's files still.
        if (errno != ENOENT && errno != ENOTDIR) {
            warn_folder_stays_unseen(folder, "reached", errno);
            deleted = false;
        }
    } else if (S_ISDIR(status.st_mode) && !file_delete(directory.c_str())) {
        const int error = errno;
        const int unreadable = unreadable_folder_error(directory);
        const std::string foreign = unreadable ? std::string() : foreign_files_in(directory, kept);
        listed = unreadable == 0;
        if (unreadable) {
            warn_folder_stays_unseen(folder, "read", unreadable);
        } else if (!foreign.empty()) {
            msgwarn(
                "Castrel: failed to delete file: %s: the folder holds files the export did not "
                "write: %s",
                folder.c_str(), foreign.c_str());
        } else if (!kept.empty()) {
            msgwarn(
                "Castrel: failed to delete file: %s: the folder holds the export's own files "
                "that could not be deleted",
                folder.c_str());
        } else {
            msgwarn("Castrel: failed to delete file: %s: %s", folder.c_str(), std::strerror(error));
        }
        deleted = false;
    }
    delete_parent();
    // A retry that can no longer list the folder keeps what the failed deletion could tell.
    if (!deleted && (listed || !target.listed)) {
        target.listed = listed;
        target.stayed = listed ? stayed_files(directory, kept) : std::vector<StayedFile>{};
    }
    return deleted;
}

track* CastrelNode::GetInputTrack(const char* directory) {
    flist* list = directory ? flist_new(directory, 0) : nullptr;
    if (!list) {
        return nullptr;
    }
    std::string path;
    for (int i = 0; i < flist_count(list) && path.empty(); ++i) {
        const char* name = flist_name(list, i);
        if (name[0] != '.' && std::strcmp(file_extension(name), ".mxf") == 0 &&
            std::strstr(name, "V01")) {
            path = media_path(directory, name);
            if (path.empty()) {
                break;
            }
        }
    }
    flist_delete(list);
    SequentialTrackManager* manager = path.empty() ? nullptr : AafTrackManager::GetInstance();
    if (!manager) {
        return nullptr;
    }
    bool opened_before = false;
    track* input = manager->GetTrack(path.c_str(), opened_before);
    if (input) {
        input->SetComponentRange(range_->index);
    }
    return input;
}

bool CastrelNode::FreeInputTrack(track* input) {
    SequentialTrackManager* manager = AafTrackManager::GetInstance();
    return manager ? manager->FreeTrack(input) : false;
}

FXNode* CastrelNode::CreateInputNode(const char* path) {
    return FXNode_create_aaf_node(path);
}

bool CastrelNode::StartOutput() {
    if (!encoder_user_) {
        // A run begins with no file open; an id from an earlier run may name another's now.
        release_track(this);
        if (!start_encoder_process()) {
            return false;
        }
        encoder_user_ = true;
    }
    enabled_channels_ = 0;
    enabled_mask_ = 0;
    audio_error_told_ = false;
    if (!audio_source) {
        return true;
    }
    audio_source->get_audio_info(audio_rate_, source_channels_, source_bits_);
    for (int i = 0; i < source_channels_ && i < channel_box_count_; ++i) {
        if (channel_boxes_[i] && channel_boxes_[i]->value) {
            ++enabled_channels_;
            enabled_mask_ |= 1u << i;
        }
    }
    if (enabled_channels_ > 0) {
        source_bytes_per_sample_ = source_bits_ == 24 ? 4 : (source_bits_ + 7) / 8;
        output_bits_ = source_bits_;
        output_bytes_per_sample_ = (source_bits_ + 7) / 8;
    }
    return true;
}

void CastrelNode::StopOutput() {
    release_track(this);
    if (encoder_user_) {
        encoder_user_ = false;
        stop_encoder_process();
    }
}

void CastrelNode::report(const char* action, const std::string& text) {
    msgerror("Castrel: Failed to %s: %s", action, text.c_str());
    if (output_path_) {
        msgcont("For file: %s", quoted_name(*output_path_).c_str());
    }
}

bool CastrelNode::OpenTrack(const char* path, int, TimeCode* start, const char* tape,
                            TimeCode* sound_start, const char* sound_roll) {
    output_path_ = std::make_unique<std::string>(path ? path : "");
    // The id of an earlier file is no longer this node's to use.
    release_track(this);
    if (!encoder_user_) {
        report("open track", "no export is running");
        return false;
    }
    // A relative path names a folder in the host's current folder as it is now, whatever Mordane's
    // folder or the host's later ones: from here on the clip's folder is the absolute path.
    const std::string directory = absolute_path(*output_path_);
    if (directory.empty() && !output_path_->empty()) {
        report("open track", "the host's current folder cannot be read");
        return false;
    }
    if (file_is_directory(directory.c_str())) {
        msgwarn("Directory already exists: %s", quoted_name(*output_path_).c_str());
    }

    ShMem* channel = MordaneShMem::GetInstance();
    if (!channel) {
        return false;
    }
    ShMemAutoLock lock(channel);
    if (!begin_request(channel, ENCODE_OPEN_TRACK)) {
        report("open track", encoder_failure());
        return false;
    }
    EncodeRequest& record = *channel->Record();
    record.openTrack.trackId = 0;
    record.openTrack.audioTrackCount = enabled_channels_;
    if (!copyFieldText(record.openTrack.path, directory.c_str())) {
        report("open track", "the path is too long");
        return false;
    }
    const export_format_str& row = chosen_row();
    component_bits_ = row.component_bits;
    width_ = row.width;
    height_ = row.height;

    char start_text[TimeCode::text_bytes];
    char sound_text[TimeCode::text_bytes];
    MediaDescriptionInput input;
    input.row = &row;
    input.component_bits = component_bits_;
    input.start_timecode = start ? start->Print(start_text) : nullptr;
    input.tape_name = tape;
    input.sound_timecode = sound_start ? sound_start->Print(sound_text) : nullptr;
    input.sound_roll_name = sound_roll;
    input.has_audio_source = audio_source != nullptr;
    input.audio_channels = enabled_channels_;
    input.audio_bits = output_bits_;
    input.audio_rate = audio_rate_;
    input.project_name = get_project_name();
    input.group_name = get_group_name();
    input.construct_name = get_construct_name();
    const std::string compressed = compressed_description(input);
    const std::string uncompressed = uncompressed_description(input);
    if (!write_descriptions(channel->DataArea(), channel->DataAreaSize(), compressed,
                            uncompressed)) {
        report("open track", "the media descriptions are too long");
        return false;
    }
    if (msgdebug("Castrel Compressed XML:")) {
        msgcont("%s", compressed.c_str());
    }
    if (msgdebug("Castrel Uncompressed XML:")) {
        msgcont("%s", uncompressed.c_str());
    }
    written_.begin_open(*output_path_, directory, enabled_channels_, encoder_process_id());
    const bool answered = exchange_request(channel);
    written_.end_open();
    if (!answered) {
        report("open track", encoder_failure());
        written_.discard_open_clip();
        return false;
    }
    if (record.status == ENCODE_STATUS_OK) {
        const int32_t answered = record.openTrack.trackId;
        if (!claim_track(answered, this)) {
            report("open track",
                   "Mordane answered the unusable track id " + std::to_string(answered));
            return false;
        }
        track_id_ = answered;
        return true;
    }
    // Mordane's text gives the reason; the path the host gave comes first, whole.
    report("open track", quoted_name(*output_path_) + ": " + mordane_reason(record));
    const char* spec = get_filenamespec();
    msgcont("Filename spec: %s", quoted_name(spec ? spec : "").c_str());
    return false;
}

void CastrelNode::CloseTrack() {
    if (!holds_track(this)) {
        report("close track", no_track_text);
        return;
    }
    // Closed or not, the id is done with: Mordane refuses it from now on.
    release_track(this);
    ShMem* channel = MordaneShMem::GetInstance();
    if (!channel) {
        return;
    }
    ShMemAutoLock lock(channel);
    if (!begin_request(channel, ENCODE_CLOSE_TRACK)) {
        report("close track", encoder_failure());
        if (encoder_lost()) {
            written_.discard_open_clip();
        }
        return;
    }
    EncodeRequest& record = *channel->Record();
    record.closeTrack.trackId = track_id_;
    if (!exchange_request(channel)) {
        report("close track", encoder_failure());
        written_.discard_open_clip();
    } else if (record.status != ENCODE_STATUS_OK) {
        report("close track", mordane_reason(record));
    } else {
        written_.end_close();
    }
}

bool CastrelNode::WriteFrame(int frame, IBuffer* buffer) {
    if (!holds_track(this)) {
        report("write frame", no_track_text);
        return false;
    }
    if (!buffer) {
        report("write frame", "no frame was given");
        return false;
    }
    _image_str* image = buffer->get_image();
    if (!image) {
        report("write frame", "the frame holds no image");
        return false;
    }
    ShMem* channel = MordaneShMem::GetInstance();
    if (!channel) {
        return false;
    }
    const std::string refusal = video_refusal(*image, channel->DataAreaSize());
    if (!refusal.empty()) {
        report("write frame", refusal);
        return false;
    }
    ShMemAutoLock lock(channel);
    // The frame's audio is ready before its video goes out: a frame is either refused whole or
    // written with all of its samples, so that the audio tracks stay in step with the video.
    const bool with_audio = audio_source && enabled_channels_ > 0;
    FrameAudio audio;
    if (with_audio && !fetch_audio(channel->DataAreaSize(), frame, audio)) {
        return false;
    }
    if (!write_video(channel, image, frame)) {
        return false;
    }
    return !with_audio || write_audio(channel, frame, audio);
}

std::string CastrelNode::video_refusal(const _image_str& image, size_t data_area) const {
    if (!image.pixels) {
        return "the image has no pixels";
    }
    // The frame must be the raster the file was opened for: anything else would not be the
    // sample the toolkit expects, and a larger one would not fit the data area.
    if (image.width != width_ || image.height != height_) {
        return "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", the format " + std::to_string(width_) + " x " +
               std::to_string(height_);
    }
    if (video_packing::frameBytes(width_, height_, component_bits_ == 10 ? 10 : 8) > data_area) {
        return "the frame does not fit the channel";
    }
    return std::string();
}

bool CastrelNode::write_video(ShMem* channel, _image_str* image, int frame) {
    const int bits = component_bits_ == 10 ? 10 : 8;
    const size_t pad = video_packing::padBytes(width_, height_);
    const size_t bytes = video_packing::frameBytes(width_, height_, bits);
    if (!begin_request(channel, ENCODE_WRITE_FRAME)) {
        report("write frame", encoder_failure());
        if (encoder_lost()) {
            written_.discard_open_clip();
        }
        return false;
    }
    EncodeRequest& record = *channel->Record();
    record.writeFrame.trackId = track_id_;
    record.writeFrame.frameNumber = frame;
    record.writeFrame.byteCount = int32_t(bytes);
    if ((image->flags & image_prepared_flag) == 0) {
        if (QvIContext* context = srv_get_default_icontext()) {
            context->prepare_image(image);
        }
    }
    const bool full_range = range_->index != 0;
    const int mode = height_ < 600 ? (full_range ? QV_CONVERT_601_FULL : QV_CONVERT_601_VIDEO)
                                   : (full_range ? QV_CONVERT_709_FULL : QV_CONVERT_709_VIDEO);
    uint8_t* data = channel->DataArea();
    // Pad lines are black rather than whatever the data area held before.
    for (size_t i = 0; i + 1 < pad; i += 2) {
        data[i] = 0x80;
        data[i + 1] = 0x10;
    }
    if (qv_convert_image_from_qv(width_, height_, 0,
                                 bits == 10 ? QV_CONVERT_CBYCRY_10 : QV_CONVERT_CBYCRY_8, mode,
                                 data + pad, image->flags, image->depth, image->pixels) != 0) {
        report("write frame", "the image cannot be converted");
        return false;
    }
    if (!exchange_request(channel)) {
        report("write frame", encoder_failure());
        written_.discard_open_clip();
        return false;
    }
    if (record.status != ENCODE_STATUS_OK) {
        report("write frame", mordane_reason(record));
        return false;
    }
    return true;
}

bool CastrelNode::grow(std::unique_ptr<uint8_t[]>& buffer, size_t& capacity, size_t bytes) {
    if (buffer && capacity >= bytes) {
        return true;
    }
    buffer.reset();
    capacity = 0;
    buffer.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
    if (!buffer) {
        return false;
    }
    capacity = bytes;
    return true;
}

bool CastrelNode::fetch_audio(size_t data_area, int frame, FrameAudio& audio) {
    // Beyond this no frame's samples can be counted; a source that gives no rate has no audio.
    if (!(audio_rate_ > 0.0 && audio_rate_ < 4294967296.0)) {
        char text[64];
        std::snprintf(text, sizeof text, "the audio rate of the source is %g Hz", audio_rate_);
        report("write audio", text);
        return false;
    }
    const FrameRate rate = exact_frame_rate(get_fps());
    const int64_t samples = audio_samples_before_frame(audio_rate_, rate, int64_t(frame) + 1) -
                            audio_samples_before_frame(audio_rate_, rate, frame);
    const size_t bps = size_t(output_bytes_per_sample_);
    const size_t channels = size_t(enabled_channels_);
    if (samples < 0 || samples > int64_t(INT_MAX) || size_t(samples) * bps * channels > data_area) {
        report("write audio", "the audio of a frame does not fit");
        return false;
    }
    const int n = int(samples);
    if (!grow(source_audio_, source_audio_capacity_,
              size_t(source_bytes_per_sample_) * size_t(source_channels_) * size_t(n)) ||
        !grow(output_audio_, output_audio_capacity_, channels * size_t(n) * bps)) {
        report("write audio", "no memory for the audio of a frame");
        return false;
    }
    qv_audio_info_str source_format{0, audio_rate_, source_bits_, source_bytes_per_sample_,
                                    source_channels_};
    const double seconds = double(frame) * double(rate.denominator) / double(rate.numerator);
    int got = audio_source->get_audio_samples(seconds, source_audio_.get(), n, &source_format);
    if (got < 0 && !audio_error_told_) {
        audio_error_told_ = true;
        msgwarn(
            "Castrel: the audio source answered an error for frame %d; this and any later "
            "such frame of the export get silence",
            frame);
    }
    got = got < 0 ? 0 : (got > n ? n : got);
    // What the source has not delivered is silence; what it delivered goes out converted.
    if (got > 0) {
        if (source_format.channels < 0 || source_format.bytes_per_sample < 0 ||
            size_t(got) * size_t(source_format.channels) * size_t(source_format.bytes_per_sample) >
                source_audio_capacity_) {
            report("write audio", "the audio source's samples are not in its format");
            return false;
        }
        const qv_audio_info_str output_format{0, source_format.rate, output_bits_,
                                              output_bytes_per_sample_, enabled_channels_};
        std::unique_ptr<float[]> floats(new (std::nothrow) float[size_t(got) * channels]);
        if (!floats) {
            report("write audio", "no memory for the audio of a frame");
            return false;
        }
        if (!AudioChannelMixToFloat(enabled_mask_, got, &source_format, source_audio_.get(),
                                    &output_format, floats.get(), nullptr) ||
            !AudioChannelMixFromFloat(enabled_mask_, got, floats.get(), &output_format,
                                      output_audio_.get(), false)) {
            report("write audio", "the audio source's samples cannot be converted");
            return false;
        }
    }
    audio.samples = n;
    audio.delivered = got;
    return true;
}

bool CastrelNode::write_audio(ShMem* channel, int frame, const FrameAudio& audio) {
    const size_t bps = size_t(output_bytes_per_sample_);
    const size_t channels = size_t(enabled_channels_);
    const size_t chunk = size_t(audio.samples) * bps;
    const int n = audio.samples;
    const int got = audio.delivered;
    if (!begin_request(channel, ENCODE_WRITE_AUDIO)) {
        report("write audio", encoder_failure());
        if (encoder_lost()) {
            written_.discard_open_clip();
        }
        return false;
    }
    EncodeRequest& record = *channel->Record();
    record.writeAudio.trackId = track_id_;
    record.writeAudio.frameNumber = frame;
    record.writeAudio.chunkByteCount = int64_t(chunk);
    uint8_t* data = channel->DataArea();
    for (size_t k = 0; k < channels; ++k) {
        uint8_t* out = data + k * chunk;
        for (int j = 0; j < got; ++j) {
            std::memcpy(out + size_t(j) * bps,
                        output_audio_.get() + (size_t(j) * channels + k) * bps, bps);
        }
        std::memset(out + size_t(got) * bps, 0, size_t(n - got) * bps);
    }
    if (!exchange_request(channel)) {
        report("write audio", encoder_failure());
        written_.discard_open_clip();
        return false;
    }
    if (record.status != ENCODE_STATUS_OK) {
        report("write audio", mordane_reason(record));
        return false;
    }
    return true;
}
