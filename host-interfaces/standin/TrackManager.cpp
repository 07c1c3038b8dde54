/*
 * Hands out track objects for files whose first four bytes match a fixed key, and records each
 * open path in a shared list under the global mutex. GetTrack appends the path and reports whether
 * it was already listed, and FreeTrack removes one matching entry before deleting the track.
 * GetInstance returns the single manager only while the switch set by set_track_manager_available
 * is on, and open_tracks returns a copy of the list.
 */
#include "host/TrackManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

// A null path is kept as the empty string.
AafTrack::AafTrack(const char* path) : path_(path ? path : "") {}
AafTrack::~AafTrack() = default;

namespace {

// Every MXF file begins with a partition pack key.
bool is_media_file(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    unsigned char key[4] = {};
    const bool read = std::fread(key, 1, sizeof key, file) == sizeof key;
    std::fclose(file);
    static const unsigned char expected[4] = {0x06, 0x0E, 0x2B, 0x34};
    return read && std::memcmp(key, expected, sizeof key) == 0;
}

}  // namespace

// The file is checked before the lock is taken; a path opened twice is appended twice, so it stays
// listed until freed twice.
track* SequentialTrackManager::GetTrack(const char* path, bool& opened_before) {
    opened_before = false;
    if (!path || !is_media_file(path)) {
        return nullptr;
    }
    // The lookup and the append happen under one lock, so two callers cannot both see the same
    // path as new.
    Lock lock(globals().mutex);
    auto& open = globals().open_tracks;
    opened_before = std::find(open.begin(), open.end(), path) != open.end();
    open.push_back(path);
    return new track(path);
}

bool SequentialTrackManager::FreeTrack(track* input) {
    if (!input) {
        return false;
    }
    {
        Lock lock(globals().mutex);
        auto& open = globals().open_tracks;
        auto found = std::find(open.begin(), open.end(), input->GetPath());
        if (found != open.end()) {
            open.erase(found);
        }
    }
    delete input;
    return true;
}

SequentialTrackManager* AafTrackManager::GetInstance() {
    static SequentialTrackManager manager;
    Lock lock(globals().mutex);
    return globals().track_manager_available ? &manager : nullptr;
}

namespace standin {

void set_track_manager_available(bool available) {
    Lock lock(globals().mutex);
    globals().track_manager_available = available;
}

std::vector<std::string> open_tracks() {
    Lock lock(globals().mutex);
    return globals().open_tracks;
}

}  // namespace standin
