#pragma once

#include <set>
#include <string>
#include <vector>

#include "castrel/CastrelFileIdentity.h"

// One of the export's files that a deletion could not remove: its name and the file it was then.
struct StayedFile {
    std::string name;
    FileIdentity identity;
    FileStamp stamp;
};

// A clip folder that a deletion could not remove, as that deletion found it, so that the next
// deletion acts on that very folder, whichever way the host's table names it and wherever the
// host's current folder has moved since, and of what it holds removes only the export's files:
// the node's own, known without a listing, and an earlier export's media that stayed then, while
// they are those files.
struct UnfinishedFolder {
    // Absolute, as the failed deletion took the host's path.
    std::string directory;
    // The folder itself, when it could be looked at or this node's exports made files in it.
    bool identified = false;
    FolderKey key;
    // Whether the failed deletion could tell what stayed in it: then stayed holds all of the
    // export's files that did.
    bool listed = false;
    std::vector<StayedFile> stayed;
    // The host's flag asked for its parent too.
    bool parent_too = false;
};

// What the path of an unfinished folder leads to now.
enum class FolderAtPath { gone, same_folder, other_folder, link, unseen };
// Also the folder found at the path (other_folder, same_folder) or why nothing could be seen
// (unseen).
FolderAtPath folder_at_path(const UnfinishedFolder& folder, FolderKey& found, int& error);

// Each of the names in directory with the file it holds now; names holding no regular file are
// left out.
std::vector<StayedFile> stayed_files(const std::string& directory,
                                     const std::set<std::string>& names);

// Deletes each stayed file of the folder that its name still holds, unchanged, while it is still
// the clip's media by what it holds, as an earlier export's media is known (names in kept stay
// already); warns of each that stays (host_folder being the folder as the host names it) and adds
// its name to kept.
void delete_stayed_files(const UnfinishedFolder& folder, const std::string& host_folder,
                         std::set<std::string>& kept);
