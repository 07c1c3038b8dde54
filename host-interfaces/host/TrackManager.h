#pragma once

#include <string>

#include "host/NorvoApi.h"

// A clip the host reads back from written media.
class NORVO_API AafTrack {
public:
    explicit AafTrack(const char* path);
    virtual ~AafTrack();

    // 0: the components use the video range, 1: the full range.
    void SetComponentRange(int range) { component_range_ = range; }
    int GetComponentRange() const { return component_range_; }
    const char* GetPath() const { return path_.c_str(); }

private:
    std::string path_;
    int component_range_ = 0;
};

struct NORVO_API track : public AafTrack {
    using AafTrack::AafTrack;
};

// Opens and frees the host's tracks of written media.
class NORVO_API SequentialTrackManager {
public:
    // The track of the media file at path, or null when it cannot be read;
    // opened_before tells whether the track was open already.
    track* GetTrack(const char* path, bool& opened_before);
    bool FreeTrack(track* input);
};

class NORVO_API AafTrackManager {
public:
    // Null when the host has no track manager.
    static SequentialTrackManager* GetInstance();
};
