#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mordane/AmtTrack.h"

// The table of open output files. A track id is the index of an entry. A closed entry stays in
// the table and free: ids are never given twice in the life of the process, so a requester that
// still holds an id of a closed or never-opened file cannot reach another requester's file. One
// clip is held by one open track at a time, so that no requester's files are another's.
class AmtTrackManager {
public:
    explicit AmtTrackManager(const AmtToolkit& toolkit) : toolkit_(toolkit) {}
    // Closes every file still open.
    virtual ~AmtTrackManager();
    AmtTrackManager(const AmtTrackManager&) = delete;
    AmtTrackManager& operator=(const AmtTrackManager&) = delete;

    // Opens a file and gives it the next id never given before; null when an open track holds the
    // clip the path names, the toolkit refused (its text is in `errorText`), no memory or no id
    // was left. A failed open leaves no entry and no file open.
    AmtTrack* open_track(const std::string& path, const char* compressedDescription,
                         const char* uncompressedDescription, uint32_t audioTrackCount, int32_t* id,
                         char (&errorText)[ENCODE_ERROR_TEXT_SIZE]);
    // Null for an id outside the table (a negative one included) or a closed entry.
    AmtTrack* get_track(int32_t id) const;
    // Closes the file of an id; an id outside the table is ignored. False, with the toolkit's text
    // in `errorText`, when the toolkit could not finish the file: its media is not on disk.
    bool close_track(int32_t id, char (&errorText)[ENCODE_ERROR_TEXT_SIZE]);
    // Empties the table without closing any file (AmtTrack::abandon): no clip of an export that
    // has ended is finished under its final names.
    void abandon_all();

private:
    // The clip a path names: its folder and the name its files take.
    struct Clip {
        bool known = false;  // false when the folder could not be found
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string name;
    };
    struct Entry {
        std::string path;
        Clip clip;
        std::unique_ptr<AmtTrack> track;
    };

    static Clip clip_of(const std::string& path);
    bool in_table(int32_t id) const { return static_cast<uint32_t>(id) < entries_.size(); }
    bool clip_held(const Clip& clip) const;

    const AmtToolkit& toolkit_;
    std::vector<Entry> entries_;
};
