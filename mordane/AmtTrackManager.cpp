#include "mordane/AmtTrackManager.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// The clip a path names: the real path of its folder and the folder's name as the path writes it,
// which the clip's files take (<name>V01.mxf ...). One folder however it is written is one clip;
// a link of another name to it is another. Empty when the folder is not there: no open track can
// hold it then.
std::string clip_of(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const size_t slash = folder.rfind('/');
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    char resolved[PATH_MAX];
    if (name.empty() || realpath(folder.c_str(), resolved) == nullptr) {
        return std::string();
    }
    return std::string(resolved) + "/" + name;
}

// "clip <path> is open already"; where the whole does not fit the field, the middle of the path
// gives way, so that its start and the clip's own name at its end stay.
void refuse_held_clip(const std::string& path, char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    static constexpr char kBefore[] = "clip ";
    static constexpr char kAfter[] = " is open already";
    static constexpr char kGap[] = "...";
    constexpr size_t kRoom =
        ENCODE_ERROR_TEXT_SIZE - 1 - (sizeof kBefore - 1) - (sizeof kAfter - 1);
    std::string shown = path;
    if (shown.size() > kRoom) {
        const size_t kept = kRoom - (sizeof kGap - 1);
        const size_t head = (kept + 1) / 2;
        shown = path.substr(0, head) + kGap + path.substr(path.size() - (kept - head));
    }
    copyFieldText(errorText, (kBefore + shown + kAfter).c_str());
}

}  // namespace

AmtTrackManager::~AmtTrackManager() {
    char ignored[ENCODE_ERROR_TEXT_SIZE];
    for (size_t id = 0; id < entries_.size(); ++id) {
        close_track(static_cast<int32_t>(id), ignored);
    }
}

AmtTrack* AmtTrackManager::open_track(const std::string& path, const char* compressedDescription,
                                      const char* uncompressedDescription, uint32_t audioTrackCount,
                                      int32_t* id, char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        std::snprintf(errorText, sizeof errorText, "No track id left");
        return nullptr;
    }
    // Two tracks writing one clip would take each other's files: the second is refused before the
    // toolkit sees it, and the first goes on untouched.
    const std::string clip = clip_of(path);
    if (!clip.empty() && clip_held(clip)) {
        refuse_held_clip(path, errorText);
        return nullptr;
    }
    std::unique_ptr<AmtTrack> track(new (std::nothrow) AmtTrack(toolkit_));
    if (track == nullptr || !track->open(path.c_str(), compressedDescription,
                                         uncompressedDescription, audioTrackCount, errorText)) {
        return nullptr;
    }
    entries_.emplace_back();
    Entry& entry = entries_.back();
    entry.path = path;
    // The toolkit has made the folder by now.
    entry.clip = clip.empty() ? clip_of(path) : clip;
    entry.track = std::move(track);
    *id = static_cast<int32_t>(entries_.size() - 1);
    return entry.track.get();
}

bool AmtTrackManager::clip_held(const std::string& clip) const {
    for (const Entry& entry : entries_) {
        if (entry.track != nullptr && entry.clip == clip) {
            return true;
        }
    }
    return false;
}

AmtTrack* AmtTrackManager::get_track(int32_t id) const {
    return in_table(id) ? entries_[static_cast<uint32_t>(id)].track.get() : nullptr;
}

bool AmtTrackManager::close_track(int32_t id, char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    if (!in_table(id)) {
        return true;
    }
    Entry& entry = entries_[static_cast<uint32_t>(id)];
    const std::unique_ptr<AmtTrack> track = std::move(entry.track);
    entry.path.clear();
    entry.clip.clear();
    return track == nullptr || track->close(errorText);
}

void AmtTrackManager::abandon_all() {
    for (Entry& entry : entries_) {
        if (entry.track != nullptr) {
            entry.track->abandon();
        }
    }
    entries_.clear();
}
