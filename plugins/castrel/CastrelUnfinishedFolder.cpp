#include "castrel/CastrelUnfinishedFolder.h"

#include <sys/stat.h>

#include <cerrno>

#include "castrel/CastrelWrittenMedia.h"
#include "host/Files.h"

FolderAtPath folder_at_path(const UnfinishedFolder& folder, FolderKey& found, int& error) {
    // A trailing slash would make lstat follow a link at the path.
    const size_t end = folder.directory.find_last_not_of('/');
    const std::string path =
        end == std::string::npos ? folder.directory : folder.directory.substr(0, end + 1);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        error = errno;
        return error == ENOENT || error == ENOTDIR ? FolderAtPath::gone : FolderAtPath::unseen;
    }
    if (S_ISLNK(status.st_mode)) {
        return FolderAtPath::link;
    }
    if (!S_ISDIR(status.st_mode)) {
        return FolderAtPath::gone;
    }
    found = FolderKey(status.st_dev, status.st_ino);
    return folder.identified && found != folder.key ? FolderAtPath::other_folder
                                                    : FolderAtPath::same_folder;
}

std::vector<StayedFile> stayed_files(const std::string& directory,
                                     const std::set<std::string>& names) {
    std::vector<StayedFile> files;
    for (const std::string& name : names) {
        StayedFile file;
        file.name = name;
        if (regular_file_status(media_path(directory, name), file.identity, file.stamp)) {
            files.push_back(file);
        }
    }
    return files;
}

void delete_stayed_files(const UnfinishedFolder& folder, const std::string& host_folder,
                         std::set<std::string>& kept) {
    for (const StayedFile& file : folder.stayed) {
        const std::string path = media_path(folder.directory, file.name);
        FileIdentity identity;
        FileStamp stamp;
        if (regular_file_status(path, identity, stamp) && same_file(identity, file.identity) &&
            same_stamp(stamp, file.stamp) && !file_delete(path.c_str())) {
            warn_file_stays(host_folder, file.name, errno);
            kept.insert(file.name);
        }
    }
}
