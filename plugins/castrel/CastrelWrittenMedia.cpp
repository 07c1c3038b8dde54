#include "castrel/CastrelWrittenMedia.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>

#include "host/Files.h"
#include "host/Messages.h"

namespace {

// The toolkit writes a track under its final name followed by this mark, Mordane's process id, a
// dash and a number, until the clip is closed.
constexpr const char* temporary_mark = ".partial-";

std::vector<std::string> listing(const std::string& directory) {
    std::vector<std::string> names;
    if (flist* list = flist_new(directory.c_str(), 0)) {
        for (int i = 0; i < flist_count(list); ++i) {
            names.push_back(flist_name(list, i));
        }
        flist_delete(list);
    }
    return names;
}

// The name the toolkit gives the clips written into directory: its last component.
std::string clip_base_name(const std::string& directory) {
    const size_t slash = directory.find_last_not_of('/');
    const std::string trimmed = directory.substr(0, slash == std::string::npos ? 0 : slash + 1);
    const size_t start = trimmed.rfind('/');
    return trimmed.substr(start == std::string::npos ? 0 : start + 1);
}

// The files of a clip with audio_tracks audio tracks: <base>V01.mxf and <base>A01.mxf ...
std::vector<std::string> clip_track_names(const std::string& directory, int audio_tracks) {
    const std::string base = clip_base_name(directory);
    std::vector<std::string> names{base + "V01.mxf"};
    for (int track = 1; track <= audio_tracks; ++track) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "A%02d.mxf", track);
        names.push_back(base + suffix);
    }
    return names;
}

bool all_digits(const std::string& text, size_t from) {
    if (from >= text.size()) {
        return false;
    }
    for (size_t i = from; i < text.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string media_path(const std::string& directory, const std::string& name) {
    std::string path = directory + "/" + name;
    return path.size() < PATH_MAX ? path : std::string();
}

bool WrittenMedia::identity_of(const std::string& path, FileIdentity& identity) {
    struct statx status {};
    if (path.empty() ||
        statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
              &status) != 0 ||
        (status.stx_mask & (STATX_TYPE | STATX_INO)) != (STATX_TYPE | STATX_INO) ||
        !S_ISREG(status.stx_mode)) {
        return false;
    }
    identity.device = (uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    identity.has_birth = (status.stx_mask & STATX_BTIME) != 0;
    identity.birth_seconds = status.stx_btime.tv_sec;
    identity.birth_nanoseconds = status.stx_btime.tv_nsec;
    return true;
}

bool WrittenMedia::same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode &&
           (!a.has_birth || !b.has_birth ||
            (a.birth_seconds == b.birth_seconds && a.birth_nanoseconds == b.birth_nanoseconds));
}

std::map<std::string, std::string> WrittenMedia::temporary_names() const {
    std::map<std::string, std::string> names;
    for (const std::string& name : listing(opening_.directory)) {
        for (const std::string& final_name : opening_.final_names) {
            const size_t digits = final_name.size() + opening_.temporary_mark.size();
            if (name.compare(0, final_name.size(), final_name) == 0 &&
                name.compare(final_name.size(), opening_.temporary_mark.size(),
                             opening_.temporary_mark) == 0 &&
                all_digits(name, digits)) {
                names.emplace(name, final_name);
            }
        }
    }
    return names;
}

void WrittenMedia::begin_open(const std::string& directory, int audio_tracks, pid_t encoder) {
    opening_ = Opening();
    opening_.directory = directory;
    opening_.final_names = clip_track_names(directory, audio_tracks);
    opening_.temporary_mark = temporary_mark + std::to_string(encoder) + "-";
    opening_.folder_was_there = file_is_directory(directory.c_str());
    for (const auto& name : temporary_names()) {
        opening_.there_before.insert(name.first);
    }
}

void WrittenMedia::end_open() {
    if (opening_.final_names.empty()) {
        return;
    }
    Folder& folder = folders_[opening_.directory];
    // Nothing but this open ran in Mordane meanwhile: a folder that has appeared is its own.
    if (!opening_.folder_was_there && file_is_directory(opening_.directory.c_str())) {
        folder.made = true;
    }
    open_directory_ = opening_.directory;
    open_first_file_ = folder.files.size();
    for (const auto& name : temporary_names()) {
        MadeFile file;
        file.final_name = name.second;
        file.temporary_name = name.first;
        if (opening_.there_before.count(name.first) == 0 &&
            identity_of(media_path(opening_.directory, name.first), file.identity)) {
            folder.files.push_back(file);
        }
    }
    opening_ = Opening();
}

void WrittenMedia::delete_file(const std::string& directory, const MadeFile& file) const {
    for (const std::string* name : {&file.temporary_name, &file.final_name}) {
        const std::string path = media_path(directory, *name);
        FileIdentity found;
        if (identity_of(path, found) && same_file(found, file.identity) &&
            !file_delete(path.c_str())) {
            msgwarn("Castrel: failed to delete file: %s", name->c_str());
        }
    }
}

void WrittenMedia::discard_open_clip() {
    const auto folder = folders_.find(open_directory_);
    if (folder == folders_.end()) {
        return;
    }
    const std::vector<MadeFile>& files = folder->second.files;
    for (size_t i = open_first_file_; i < files.size(); ++i) {
        delete_file(open_directory_, files[i]);
    }
    // Removing a directory removes only an empty one: what else is in it stays.
    if (folder->second.made && file_is_directory(open_directory_.c_str())) {
        file_delete(open_directory_.c_str());
    }
}

bool WrittenMedia::knows(const std::string& directory) const {
    return folders_.count(directory) != 0;
}

bool WrittenMedia::made_folder(const std::string& directory) const {
    const auto folder = folders_.find(directory);
    return folder != folders_.end() && folder->second.made;
}

void WrittenMedia::delete_files_in(const std::string& directory) {
    const auto folder = folders_.find(directory);
    if (folder == folders_.end()) {
        return;
    }
    for (const MadeFile& file : folder->second.files) {
        delete_file(directory, file);
    }
}

void WrittenMedia::clear() {
    folders_.clear();
    opening_ = Opening();
    open_directory_.clear();
    open_first_file_ = 0;
}
