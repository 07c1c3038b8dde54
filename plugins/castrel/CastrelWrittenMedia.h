#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// directory/name, or "" when the path would not fit a path buffer.
std::string media_path(const std::string& directory, const std::string& name);

// The files the exports of one node made in its output folders, known by what was made, never by
// name alone: the temporary files that Mordane's toolkit created for the tracks of a clip
// (<track file>.partial-<Mordane's process id>-<n>), which the clip's close renames to their
// final names. A file is deleted under either name only while that name still holds the very file
// that was made; another program's file, whatever its name, is never touched.
class WrittenMedia {
public:
    // Before the open request of a clip with audio_tracks audio tracks in directory, sent to the
    // Mordane of process id encoder: notes what is there already. Called under the channel lock,
    // like the request, so that what Mordane makes until end_open is the clip's.
    void begin_open(const std::string& directory, int audio_tracks, pid_t encoder);
    // After the open request, answered or not: the clip's temporary files that have appeared
    // since begin_open are the clip's.
    void end_open();
    // For an export whose Mordane was lost: deletes what the clip opened last made, and its folder
    // when that open made it and nothing else is in it now.
    void discard_open_clip();

    // Whether a clip was opened in directory since the last clear.
    bool knows(const std::string& directory) const;
    // Whether one of those opens made the folder.
    bool made_folder(const std::string& directory) const;
    // Deletes what the clips opened in directory made; warns of each file it cannot delete.
    void delete_files_in(const std::string& directory);
    void clear();

private:
    // What tells one file from another: its inode and, where the file system keeps it, its birth
    // time, which a later file given the same inode does not share.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool has_birth = false;
        int64_t birth_seconds = 0;
        uint32_t birth_nanoseconds = 0;
    };
    struct MadeFile {
        std::string final_name;
        std::string temporary_name;
        FileIdentity identity;
    };
    struct Folder {
        bool made = false;
        std::vector<MadeFile> files;
    };
    // The open under way: its folder, the final names of the clip's track files, what Mordane
    // puts after a final name to make a temporary one, and which such names were there before.
    struct Opening {
        std::string directory;
        std::vector<std::string> final_names;
        std::string temporary_mark;
        bool folder_was_there = false;
        std::set<std::string> there_before;
    };

    static bool identity_of(const std::string& path, FileIdentity& identity);
    static bool same_file(const FileIdentity& a, const FileIdentity& b);
    // The temporary names of the opening's track files in its folder, each with its final name.
    std::map<std::string, std::string> temporary_names() const;
    void delete_file(const std::string& directory, const MadeFile& file) const;

    std::map<std::string, Folder> folders_;
    Opening opening_;
    // The clip opened last: its folder and where its files begin in the folder's list.
    std::string open_directory_;
    size_t open_first_file_ = 0;
};
