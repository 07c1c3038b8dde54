#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "castrel/CastrelFileIdentity.h"

// directory/name, or "" when the path would not fit a path buffer.
std::string media_path(const std::string& directory, const std::string& name);
// The name the toolkit gives the clips written into directory: its last component, however the
// path ends.
std::string clip_base_name(const std::string& directory);
// The folder directory is in, however the path ends; "" when the path names none.
std::string parent_folder(const std::string& directory);
// The path as an absolute one: a relative path is taken in the process's current folder, as it is
// at the call. "" when that folder cannot be told.
std::string absolute_path(const std::string& path);
// Another's text, such as Mordane's reasons, that may hold names where they cannot be told apart:
// escaped as quoted_name escapes a name, but for the double quote, and not put in quotes, so that
// no name in it can break the line, reach the terminal or turn the text round.
std::string escaped_text(const std::string& text);
// A path or file name as the messages show it: in double quotes, with " and \ escaped, and a
// line feed as \n, a tab as \t, other control characters (C0, DEL, C1), the bidirectional
// controls, the line and paragraph separators, U+200B, U+FEFF and bytes that are not UTF-8 as
// \xHH a byte, so that no name can break a line, reach the terminal or blur where it ends.
std::string quoted_name(const std::string& name);
// A name as it goes between the quote characters given, where the system's text puts them
// itself: escaped as quoted_name escapes a name, with quote in place of the double quote.
std::string escaped_name(const std::string& name, char quote);
// Warns once that the file name in folder (as the host names it) stays, with the system's reason.
void warn_file_stays(const std::string& folder, const std::string& name, int error);

// The files the exports of one node made in its output folders, known by what was made, never by
// name alone: the temporary files that Mordane's toolkit created for the tracks of a clip
// (<track file>.partial-<Mordane's process id>-<n>), which the clip's close renames to their
// final names. A file is deleted under either name only while that name still holds the very file
// that was made; another program's file, whatever its name, is never touched. What was made is
// known by the folder it was made in (its device, inode and birth time), never by the folder's
// path: a folder at the same path that nothing was made in is none of the exports'. The process
// knows which folders hold what a node's exports made, so that no node takes another's clip for
// one of an earlier session.
class WrittenMedia {
public:
    WrittenMedia() = default;
    ~WrittenMedia();
    WrittenMedia(const WrittenMedia&) = delete;
    WrittenMedia& operator=(const WrittenMedia&) = delete;

    // Before the open request of a clip with audio_tracks audio tracks in directory (absolute; the
    // host gave host_path), sent to the Mordane of process id encoder: notes what is there
    // already. Called under the channel lock, like the request, so that what Mordane makes until
    // end_open is the clip's.
    void begin_open(const std::string& host_path, const std::string& directory, int audio_tracks,
                    pid_t encoder);
    // After the open request, answered or not: the clip's temporary files that have appeared
    // since begin_open are the clip's, made in the folder at the clip's path now. An open that
    // made nothing (a refused one) makes nothing of the folder the exports'.
    void end_open();
    // After the clip opened last was closed: its files are the export's while they are as now.
    void end_close();
    // For an export whose Mordane was lost: deletes what the clip opened last made, and its folder
    // when that open made it and nothing else is in it now.
    void discard_open_clip();

    // The absolute path of a folder the host names: the one a clip was opened in under that
    // name or in that very folder, else the name taken in the current folder ("" when that cannot
    // be told).
    std::string directory_of(const std::string& host_path) const;
    // Whether what another node of this process made is in directory's folder, however the path
    // reaches it.
    bool others_wrote_in(const std::string& directory) const;
    // The folder that the clips opened at directory (absolute) last made files in; false when
    // none did.
    bool known_folder(const std::string& directory, FolderKey& key) const;
    // Whether this node's exports made files in the folder.
    bool wrote_into(const FolderKey& key) const;
    // Deletes what the clips made in the folder key, which directory leads to (folder as the host
    // names it); warns of each file that stays and adds its name to kept. A name that holds such a
    // file written again since its clip was closed is another program's now: it stays, and goes
    // into changed.
    void delete_files_in(const FolderKey& key, const std::string& directory,
                         const std::string& folder, std::set<std::string>& kept,
                         std::set<std::string>& changed) const;
    // Forgets what it knows of every folder but those in keys, and of every host path but those
    // in host_paths, whose deletion failed: what stays of them is a later delete_files_in's.
    void forget_all_but(const std::set<std::string>& host_paths, const std::set<FolderKey>& keys);
    void clear();

private:
    struct MadeFile {
        std::string final_name;
        std::string temporary_name;
        FileIdentity identity;
        // Once its clip was closed: the file as it was then.
        bool closed = false;
        FileStamp stamp;
    };
    // A folder files were made in: the absolute path its clips were opened at last, and when (the
    // count of opens that made files).
    struct Folder {
        std::string directory;
        uint64_t last_open = 0;
        std::vector<MadeFile> files;
    };
    // The open under way: its folder as the host named it and as an absolute path, the final names
    // of the clip's track files, what Mordane puts after a final name to make a temporary one, and
    // which such names were there before.
    struct Opening {
        std::string host_path;
        std::string directory;
        std::vector<std::string> final_names;
        std::string temporary_mark;
        bool folder_was_there = false;
        std::set<std::string> there_before;
    };
    // The clip opened last: its folder as an absolute path and as the host named it, whether the
    // open made that folder, the folder its files were made in (when any were) and where they
    // begin in the folder's list.
    struct OpenClip {
        std::string directory;
        std::string host_path;
        bool made_folder = false;
        bool made_files = false;
        FolderKey key;
        size_t first_file = 0;
    };

    // The temporary names of the opening's track files in its folder, each with its final name.
    std::map<std::string, std::string> temporary_names() const;
    void delete_file(const std::string& directory, const std::string& folder, const MadeFile& file,
                     std::set<std::string>& kept, std::set<std::string>& changed) const;

    std::map<FolderKey, Folder> folders_;
    // The absolute path each host path was opened under.
    std::map<std::string, std::string> opened_paths_;
    Opening opening_;
    OpenClip open_;
    uint64_t opens_ = 0;
};
