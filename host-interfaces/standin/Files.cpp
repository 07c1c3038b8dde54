/*
 * Implements the host file calls over POSIX stat, mkdir, unlink, rmdir and directory reads.
 * Relative paths are resolved against the host directory kept in the shared state. Every call that
 * returns a path copies it into a caller buffer of FILE_PATH_MAX bytes, and only when it fits with
 * its terminator. A directory listing is read in one pass into an flist, sorted by name, and then
 * read by index until flist_delete frees it.
 */
#include "host/Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "standin/HostState.h"

namespace {

// Fails rather than truncating: a path of FILE_PATH_MAX - 1 characters fits, but one of
// FILE_PATH_MAX does not, since the terminator needs a byte.
bool copy_path(const std::string& path, char* out) {
    if (!out || path.size() >= FILE_PATH_MAX) {
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// Null and empty paths fail before stat is called.
bool stat_path(const char* path, struct stat& info) {
    return path && *path && ::stat(path, &info) == 0;
}

}  // namespace

// Absolute paths are checked as given, and relative ones are joined to the host directory; with no
// host directory set, the lookup fails. Returns 1 only for an existing regular file whose path
// fits in found.
int file_find(const char* path, char* found) {
    if (!path || !*path) {
        return 0;
    }
    std::string candidate = path;
    if (path[0] != '/') {
        candidate = standin::detail::host_path(path);
        if (candidate.empty()) {
            return 0;
        }
    }
    return file_exists(candidate.c_str()) && copy_path(candidate, found) ? 1 : 0;
}

bool file_exists(const char* path) {
    struct stat info;
    return stat_path(path, info) && S_ISREG(info.st_mode);
}

bool file_is_directory(const char* path) {
    struct stat info;
    return stat_path(path, info) && S_ISDIR(info.st_mode);
}

bool file_ensure_directory(const char* sub, const char* name, char* path) {
    if (!sub || !*sub) {
        return false;
    }
    const std::string directory = standin::detail::host_path(sub);
    if (directory.empty()) {
        return false;
    }
    // An existing entry is accepted here, so the directory check that follows is what rejects a
    // plain file of that name.
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
    }
    if (!file_is_directory(directory.c_str())) {
        return false;
    }
    // With a name, this returns the path of that name inside the directory without creating it;
    // otherwise it returns the directory itself.
    return copy_path(name && *name ? directory + "/" + name : directory, path);
}

// Returns the last dot and what follows it in the final path component, or the empty tail of name
// when there is none. Dots in directory names are ignored: "a.b/c" gives "" and "x/y.tar.gz" gives
// ".gz".
const char* file_extension(const char* name) {
    if (!name) {
        return "";
    }
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(slash ? slash : name, '.');
    return dot ? dot : name + std::strlen(name);
}

// Returns a pointer into one static string that each call overwrites, and adds a trailing slash to
// a non-empty code directory.
const char* file_get_code() {
    static std::string code;
    auto& host = standin::detail::globals();
    standin::detail::Lock lock(host.mutex);
    code = host.code_directory;
    if (!code.empty() && code.back() != '/') {
        code += '/';
    }
    return code.c_str();
}

// Directories go through rmdir, which fails unless they are empty; anything else is unlinked.
bool file_delete(const char* path) {
    if (file_is_directory(path)) {
        return ::rmdir(path) == 0;
    }
    return path && ::unlink(path) == 0;
}

struct flist {
    std::vector<std::string> names;
};

// The second argument is ignored. Returns null when the directory cannot be opened, and leaves the
// "." and ".." entries out.
flist* flist_new(const char* directory, int) {
    DIR* listing = directory ? ::opendir(directory) : nullptr;
    if (!listing) {
        return nullptr;
    }
    auto* list = new flist;
    while (dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            list->names.push_back(entry->d_name);
        }
    }
    ::closedir(listing);
    // The stand-in lists in name order so that runs are repeatable.
    std::sort(list->names.begin(), list->names.end());
    return list;
}

void flist_delete(flist* list) {
    delete list;
}

int flist_count(const flist* list) {
    return list ? int(list->names.size()) : 0;
}

// A null list or an index out of range gives null; names stay valid until flist_delete.
const char* flist_name(const flist* list, int index) {
    return list && index >= 0 && index < int(list->names.size()) ? list->names[index].c_str()
                                                                 : nullptr;
}
