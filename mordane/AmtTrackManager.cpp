#include "mordane/AmtTrackManager.h"

#include <cstdio>
#include <limits>
#include <new>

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
    std::unique_ptr<AmtTrack> track(new (std::nothrow) AmtTrack(toolkit_));
    if (track == nullptr || !track->open(path.c_str(), compressedDescription,
                                         uncompressedDescription, audioTrackCount, errorText)) {
        return nullptr;
    }
    entries_.emplace_back();
    Entry& entry = entries_.back();
    entry.path = path;
    entry.track = std::move(track);
    *id = static_cast<int32_t>(entries_.size() - 1);
    return entry.track.get();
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
    return track == nullptr || track->close(errorText);
}
