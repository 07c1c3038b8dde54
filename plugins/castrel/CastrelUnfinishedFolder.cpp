/*
 * Helpers for returning to a clip folder that a failed deletion left behind. When a deletion
 * fails, stayed_files records the identity and stamp of each named regular file. On the retry,
 * folder_at_path reports what the remembered path leads to now, and delete_stayed_files removes
 * only those recorded files that still match their snapshot and that ClipMedia still recognises as
 * the clip's media. The kept set passed to delete_stayed_files collects the names that could not
 * be removed, so that later passes skip them.
 */
#include "castrel/CastrelUnfinishedFolder.h"

#include <cerrno>

#include "castrel/CastrelClipMedia.h"
#include "castrel/CastrelWrittenMedia.h"
#include "host/Files.h"

FolderAtPath folder_at_path(const UnfinishedFolder& folder, FolderKey& found, int& error) {
    // A trailing slash would make the look-up follow a link at the path.
    const size_t end = folder.directory.find_last_not_of('/');
    // Strips trailing slashes, so "/a/b//" is looked up as "/a/b"; a path made only of slashes,
    // such as "/", is kept as it is.
    const std::string path =
        end == std::string::npos ? folder.directory : folder.directory.substr(0, end + 1);
    bool link = false;
    error = folder_named(path, found, link);
    // A missing path, or a path with a non-directory component, means the folder is no longer
    // there.
    if (error == ENOENT || error == ENOTDIR) {
        return FolderAtPath::gone;
    }
    if (error != 0) {
        // Any other failure leaves error set for the caller, which reports why nothing could be
        // seen.
        return FolderAtPath::unseen;
    }
    if (link) {
        return FolderAtPath::link;
    }
    // A folder that was never identified has no key to compare with, so whatever folder is at the
    // path counts as the same one.
    return folder.identified && found != folder.key ? FolderAtPath::other_folder
                                                    : FolderAtPath::same_folder;
}

std::vector<StayedFile> stayed_files(const std::string& directory,
                                     const std::set<std::string>& names) {
    std::vector<StayedFile> files;
    for (const std::string& name : names) {
        StayedFile file;
        file.name = name;
        // Only names that currently hold a regular file are recorded; names that are absent, or
        // that hold a directory or something else, are dropped.
        if (regular_file_status(media_path(directory, name), file.identity, file.stamp)) {
            files.push_back(file);
        }
    }
    return files;
}

void delete_stayed_files(const UnfinishedFolder& folder, const std::string& host_folder,
                         std::set<std::string>& kept) {
    // Built once for the folder, so that every file below is checked against the same clip media.
    const ClipMedia media(folder.directory);
    for (const StayedFile& file : folder.stayed) {
        const std::string path = media_path(folder.directory, file.name);
        FileIdentity identity;
        FileStamp stamp;
        FileIdentity read;
        // Still the file that stayed, as it was, and still the clip's media by what it holds.
        if (kept.count(file.name) != 0 || !regular_file_status(path, identity, stamp) ||
            !same_file(identity, file.identity) || !same_stamp(stamp, file.stamp) ||
            !media.holds_track(file.name, read) || !same_file(read, file.identity)) {
            continue;
        }
        // A file that cannot be removed is warned of with errno and added to kept, so the kept
        // test above skips it on any later pass.
        if (!file_delete(path.c_str())) {
            warn_file_stays(host_folder, file.name, errno);
            kept.insert(file.name);
        }
    }
}
