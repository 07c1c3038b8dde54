/*
 * Decides whether a name in a clip's folder holds one of that clip's toolkit track files, and
 * deletes those files. holds_track checks the name's form, then that the path and an opened
 * descriptor reach the same regular file, then that the MXF header names only the toolkit as maker
 * and names the clip and the track as packages. delete_all walks the folder, skips names already
 * kept or spared, and deletes a file only when its name still holds the file that was checked.
 */
#include "castrel/CastrelClipMedia.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "amt-entry-points/AmtMediaIdentity.h"
#include "castrel/CastrelMxfHeader.h"
#include "castrel/CastrelWrittenMedia.h"
#include "host/Files.h"

namespace {

// Closes the descriptor on scope exit; the -1 from a failed open is skipped.
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// The start of an open file, as far as the header needs.
std::string file_start(int fd) {
    // Reads from offset 0 up to mxf_header_read_limit bytes, retrying on EINTR and stopping at end
    // of file or on an error; a shorter file yields fewer bytes.
    std::string bytes(mxf_header_read_limit, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = pread(fd, &bytes[got], bytes.size() - got, off_t(got));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        got += size_t(count);
    }
    bytes.resize(got);
    return bytes;
}

bool contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ClipMedia::ClipMedia(std::string directory)
    : directory_(std::move(directory)), clip_(clip_base_name(directory_)) {}

std::string ClipMedia::track_named(const std::string& name) const {
    // Seven characters follow the clip name: three for the track and ".mxf". For clip "Scene",
    // "SceneA03.mxf" (12 characters) gives "A03", while "SceneA00.mxf" and "SceneV02.mxf" give "".
    if (clip_.empty() || name.size() != clip_.size() + 7 ||
        name.compare(0, clip_.size(), clip_) != 0 ||
        name.compare(name.size() - 4, 4, ".mxf") != 0) {
        return std::string();
    }
    const std::string track = name.substr(clip_.size(), 3);
    const bool digits = isdigit(static_cast<unsigned char>(track[1])) &&
                        isdigit(static_cast<unsigned char>(track[2]));
    return track == "V01" || (track[0] == 'A' && digits && track != "A00") ? track : std::string();
}

bool ClipMedia::holds_track(const std::string& name, FileIdentity& identity) const {
    const std::string track = track_named(name);
    if (track.empty()) {
        return false;
    }
    const std::string path = media_path(directory_, name);
    if (!regular_file_identity(path, identity)) {
        return false;
    }
    // Opened without following a link and without waiting on a device, and read only once it is
    // known to be the file the name holds.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    FileIdentity opened;
    // The identity read through the descriptor must match the one taken by path, so a name swapped
    // between the two checks is refused.
    if (!regular_file_identity(file.fd, opened) || !same_file(identity, opened)) {
        return false;
    }
    const std::string bytes = file_start(file.fd);
    MxfHeaderNames names;
    if (!read_mxf_header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names)) {
        return false;
    }
    const MxfHeaderNames::Maker toolkit{utf16_of(AMT_MEDIA_COMPANY_NAME),
                                        utf16_of(AMT_MEDIA_PRODUCT_NAME)};
    // An empty maker list counts as not made by the toolkit.
    const bool by_toolkit =
        !names.makers.empty() &&
        std::all_of(names.makers.begin(), names.makers.end(), [&](const MxfHeaderNames::Maker& m) {
            return m.company == toolkit.company && m.product == toolkit.product;
        });
    return by_toolkit && contains(names.material_packages, utf16_of(amt_media_name_text(clip_))) &&
           contains(names.source_packages, utf16_of(amt_media_name_text(clip_ + track)));
}

void ClipMedia::delete_all(const std::string& folder, std::set<std::string>& kept,
                           const std::set<std::string>& spared) const {
    flist* list = flist_new(directory_.c_str(), 0);
    if (!list) {
        return;
    }
    for (int i = 0; i < flist_count(list); ++i) {
        const std::string name = flist_name(list, i);
        FileIdentity read;
        if (kept.count(name) != 0 || spared.count(name) != 0 || !holds_track(name, read)) {
            continue;
        }
        const std::string path = media_path(directory_, name);
        FileIdentity found;
        // The name must still hold the file that was read.
        if (regular_file_identity(path, found) && same_file(found, read) &&
            !file_delete(path.c_str())) {
            // A failed deletion warns with its errno and joins kept, so later passes skip it. A
            // file that changed since the check is left without a warning.
            warn_file_stays(folder, name, errno);
            kept.insert(name);
        }
    }
    flist_delete(list);
}
