#include "OutputClaims.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "NameSpelling.h"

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

size_t OutputClaims::KeyHash::operator()(const LookKey& key) const {
    return mix(mix(mix(mix(0, key.device), key.size), static_cast<uint64_t>(key.seconds)),
               static_cast<uint64_t>(key.nanoseconds));
}

OutputClaims::InodeKey OutputClaims::inodeKey(const FileIdentity& identity) {
    return InodeKey{identity.device, identity.inode};
}

OutputClaims::LookKey OutputClaims::lookKey(const FileIdentity& identity) {
    return LookKey{identity.device, identity.size, static_cast<long>(identity.modified.tv_sec),
                   static_cast<long>(identity.modified.tv_nsec)};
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
                endings_.emplace(spellingKey(ending), std::make_pair(ending, i));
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
        return itsOutput +
               (written.certain ? " was already written from "
                                : " may be, spelt otherwise, the output written from ") +
               frames_[written.frame] + " in this run";
    }
    std::string unknown;
    const Match frame = frameAt(name, there, unknown);
    if (frame.found) {
        return itsOutput +
               (frame.certain ? " is the frame " : " may be, spelt otherwise, the frame ") +
               frames_[frame.frame] + " of this run";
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
    const Written written{index, name, identity};
    written_.emplace(inodeKey(identity), written);
    if (folder_.inodePerSpelling()) {
        writtenBySpelling_.emplace(spellingKey(name), written);
    }
}

void OutputClaims::see(size_t index, const FileIdentity& identity) {
    seen_.emplace(inodeKey(identity), Seen{index, identity});
    if (folder_.inodePerSpelling()) {
        seenByLook_.emplace(lookKey(identity), Seen{index, identity});
    }
}

OutputClaims::Match OutputClaims::writtenAt(const std::string& name,
                                            const FileIdentity& there) const {
    const auto same = written_.equal_range(inodeKey(there));
    for (auto it = same.first; it != same.second; ++it) {
        if (isFile(it->second.identity, there) && stillAt(it->second.name, it->second.identity)) {
            return Match{it->second.frame, true, true};
        }
    }
    Match match;
    if (!folder_.inodePerSpelling()) {
        return match;
    }
    // There another spelling of an output's name has a number of its own, and
    // leads to the output while the file there looks as it did when written.
    const auto spelt = writtenBySpelling_.equal_range(spellingKey(name));
    for (auto it = spelt.first; it != spelt.second && !match.certain; ++it) {
        const Spelling spelling = compareSpellings(name, it->second.name);
        if (spelling != Spelling::Other && sameLook(it->second.identity, there)) {
            match = Match{it->second.frame, spelling == Spelling::Same, true};
        }
    }
    return match;
}

OutputClaims::Match OutputClaims::frameAt(const std::string& name, const FileIdentity& there,
                                          std::string& unknown) const {
    const auto same = seen_.equal_range(inodeKey(there));
    for (auto it = same.first; it != same.second; ++it) {
        if (isFile(it->second.identity, there)) {
            return Match{it->second.frame, true, true};
        }
    }
    Match match;
    auto consider = [&](size_t frame) {
        if (!match.certain) {
            match = Match{frame, certainlyAt(frame, name, there), true};
        }
    };
    if (folder_.inodePerSpelling()) {
        const auto alike = seenByLook_.equal_range(lookKey(there));
        for (auto it = alike.first; it != alike.second; ++it) {
            if (sameLook(it->second.identity, there)) {
                consider(it->second.frame);
            }
        }
    }
    // The frames whose paths may end at this name, as they lead by now: one
    // that was not there when the run started may have come here since.
    const auto ending = endings_.equal_range(spellingKey(name));
    for (auto it = ending.first; it != ending.second; ++it) {
        const std::string& end = it->second.first;
        const size_t frame = it->second.second;
        if (folder_.ignoresCase() ? compareSpellings(name, end) == Spelling::Other : end != name) {
            continue;
        }
        FileIdentity now;
        const int error = identify(frames_[frame], now);
        if (error == 0 && isFile(now, there)) {
            return Match{frame, true, true};
        }
        if (error == 0 && folder_.inodePerSpelling() && sameLook(now, there)) {
            consider(frame);
        } else if (error != 0 && error != ENOENT && error != ENOTDIR && unknown.empty()) {
            unknown = " exists and may be the frame " + frames_[frame] +
                      " of this run, which cannot be looked up: " + std::strerror(error);
        }
    }
    return match;
}

// Whether the frame's own folder, with `name` in it, leads to the file at
// `name`: its name then differs from `name` only in the case of ASCII letters.
bool OutputClaims::certainlyAt(size_t frame, const std::string& name,
                               const FileIdentity& there) const {
    FileIdentity spelt;
    return compareSpellings(name, lastName(frames_[frame])) == Spelling::Same &&
           identify(folderOf(frames_[frame]) + "/" + name, spelt) == 0 && isFile(spelt, there);
}

// Where each spelling gets a number of its own, the numbers are those the FUSE
// library gives its nodes, each once, and the driver may give a renamed file
// the time of the rename (fusefat): there the number alone tells a file.
bool OutputClaims::isFile(const FileIdentity& a, const FileIdentity& b) const {
    return folder_.inodePerSpelling() ? a.device == b.device && a.inode == b.inode : sameFile(a, b);
}

// Whether the output written as `name` is still the file `identity`: once it
// is replaced there (by another run, say), it is no longer the run's.
bool OutputClaims::stillAt(const std::string& name, const FileIdentity& identity) const {
    FileIdentity there;
    return folder_.identify(name, there) == 0 && isFile(there, identity);
}

}  // namespace KestruneDecode
