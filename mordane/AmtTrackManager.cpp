#include "mordane/AmtTrackManager.h"

#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <new>

namespace {

// Without the path, which the requester puts in front of the reason: the field is too short for
// both.
constexpr const char* kClipHeld = "the clip is open already";

}  // namespace

// The folder's device and inode, however the path reaches it (links, bind mounts), and the
// folder's name as the path writes it, which the clip's files take (<name>V01.mxf ...). A link of
// another name to the folder is another clip. No clip when the folder is not there: no open track
// can hold it then.
AmtTrackManager::Clip AmtTrackManager::clip_of(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const size_t slash = folder.rfind('/');
    Clip clip;
    clip.name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    struct stat status {};
    if (clip.name.empty() || stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return Clip();
    }
    clip.device = status.st_dev;
    clip.inode = status.st_ino;
    clip.known = true;
    return clip;
}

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
    const Clip clip = clip_of(path);
    if (clip.known && clip_held(clip)) {
        copyFieldText(errorText, kClipHeld);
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
    entry.clip = clip.known ? clip : clip_of(path);
    entry.track = std::move(track);
    *id = static_cast<int32_t>(entries_.size() - 1);
    return entry.track.get();
}

bool AmtTrackManager::clip_held(const Clip& clip) const {
    for (const Entry& entry : entries_) {
        if (entry.track != nullptr && entry.clip.known && entry.clip.device == clip.device &&
            entry.clip.inode == clip.inode && entry.clip.name == clip.name) {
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
    entry.clip = Clip();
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
