#include "OutputClaims.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace KestruneDecode {

namespace {

// The last name of a path ("" when it ends in '/').
std::string lastName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder a path's last name is in: "." for a bare name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// The names a frame's path may end at: its own last name and, where it is a
// link, the last names of the links it leads through (to nothing yet, maybe).
std::vector<std::string> endingsOf(const std::string& path) {
    std::vector<std::string> names{lastName(path)};
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {  // the system follows no more
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
            break;
        }
        const std::string link(target, static_cast<size_t>(length));
        names.push_back(lastName(link));
        at = link[0] == '/' ? link : folderOf(at) + "/" + link;
    }
    return names;
}

size_t mix(size_t seed, uint64_t value) {
    return seed ^
           (std::hash<uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

size_t OutputClaims::KeyHash::operator()(const InodeKey& key) const {
    return mix(mix(0, key.device), key.inode);
}

OutputClaims::InodeKey OutputClaims::inodeKey(const FileIdentity& identity) {
    return InodeKey{identity.device, identity.inode};
}

OutputClaims::OutputClaims(const std::vector<std::string>& frames, const OutputFolder& folder)
    : frames_(frames), folder_(folder) {
    for (size_t i = 0; i < frames.size(); ++i) {
        FileIdentity identity;
        const int error = identify(frames[i], identity);
        if (error == 0) {
            see(i, identity);
        } else if (error != ENOENT && error != ENOTDIR && unknownError_ == 0) {
            unknownFrame_ = i;
            unknownError_ = error;
        }
        for (const std::string& ending : endingsOf(frames[i])) {
            if (!ending.empty()) {
                endings_.emplace(ending, i);
            }
        }
    }
}

std::string OutputClaims::refusal(const std::string& name, const char* lead) const {
    const std::string output = folder_.pathOf(name);
    FileIdentity there;
    const int error = folder_.identify(name, there);
    if (error == ENOENT) {
        return std::string();
    }
    if (error == ENAMETOOLONG && name.size() > folder_.nameLimit()) {
        return lead + std::string(": the name of its output ") + output +
               " is longer than the folder takes (" + std::to_string(name.size()) +
               " bytes, at most " + std::to_string(folder_.nameLimit()) + ")";
    }
    const std::string itsOutput = lead + std::string(": its output ") + output;
    if (error != 0) {
        return itsOutput + " cannot be looked up: " + std::strerror(error);
    }
    const Match written = writtenAt(name, there);
    if (written.found) {
        return itsOutput + " was already written from " + frames_[written.frame] + " in this run";
    }
    std::string unknown;
    const Match frame = frameAt(name, there, unknown);
    if (frame.found) {
        return itsOutput + " is the frame " + frames_[frame.frame] + " of this run";
    }
    if (!unknown.empty()) {
        return itsOutput + unknown;
    }
    if (unknownError_ != 0) {
        return itsOutput + " exists and may be the frame " + frames_[unknownFrame_] +
               " of this run, which cannot be looked up: " + std::strerror(unknownError_);
    }
    return std::string();
}

void OutputClaims::read(size_t index, const FileIdentity& identity) {
    see(index, identity);
}

void OutputClaims::wrote(size_t index, const std::string& name, const FileIdentity& identity) {
    written_.emplace(inodeKey(identity), Written{index, name, identity});
}

void OutputClaims::see(size_t index, const FileIdentity& identity) {
    seen_.emplace(inodeKey(identity), Seen{index, identity});
}

OutputClaims::Match OutputClaims::writtenAt(const std::string&, const FileIdentity& there) const {
    const auto same = written_.equal_range(inodeKey(there));
    for (auto it = same.first; it != same.second; ++it) {
        if (sameFile(it->second.identity, there) && stillAt(it->second.name, it->second.identity)) {
            return Match{it->second.frame, true};
        }
    }
    return Match();
}

OutputClaims::Match OutputClaims::frameAt(const std::string& name, const FileIdentity& there,
                                          std::string& unknown) const {
    const auto same = seen_.equal_range(inodeKey(there));
    for (auto it = same.first; it != same.second; ++it) {
        if (sameFile(it->second.identity, there)) {
            return Match{it->second.frame, true};
        }
    }
    // The frames whose paths may end at this name, as they lead by now: one
    // that was not there when the run started may have come here since.
    const auto ending = endings_.equal_range(name);
    for (auto it = ending.first; it != ending.second; ++it) {
        const size_t frame = it->second;
        FileIdentity now;
        const int error = identify(frames_[frame], now);
        if (error == 0 && sameFile(now, there)) {
            return Match{frame, true};
        }
        if (error != 0 && error != ENOENT && error != ENOTDIR && unknown.empty()) {
            unknown = " exists and may be the frame " + frames_[frame] +
                      " of this run, which cannot be looked up: " + std::strerror(error);
        }
    }
    return Match();
}

// Whether the output written as `name` is still the file `identity`: once it
// is replaced there (by another run, say), it is no longer the run's.
bool OutputClaims::stillAt(const std::string& name, const FileIdentity& identity) const {
    FileIdentity there;
    return folder_.identify(name, there) == 0 && sameFile(there, identity);
}

}  // namespace KestruneDecode
