#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "FrameInput.h"
#include "OutputFolder.h"

namespace KestruneDecode {

// Which outputs a frame of the run may not write: the frames of the run
// themselves, as found before the first frame, as read and as their paths lead
// by then, and outputs an earlier frame of the run wrote. All are told apart as
// files, so that a second name for one (a link, or another spelling in a folder
// that ignores case) leads nowhere else. An output that is there and cannot be
// told apart from every frame is refused too. Every check is a few hashed
// look-ups, however many frames the run has.
class OutputClaims {
public:
    OutputClaims(const std::vector<std::string>& frames, const OutputFolder& folder);

    // Empty when a frame may write the output `name`, else why not, led by
    // `lead`: the check is made before the frame is read, and again just before
    // its output replaces what is at the name by then.
    std::string refusal(const std::string& name, const char* lead) const;

    // The file frame `index` was read from, which its path may no longer name.
    void read(size_t index, const FileIdentity& identity);
    void wrote(size_t index, const std::string& name, const FileIdentity& identity);

private:
    struct InodeKey {
        dev_t device;
        ino_t inode;
        bool operator==(const InodeKey& other) const {
            return device == other.device && inode == other.inode;
        }
    };
    struct KeyHash {
        size_t operator()(const InodeKey& key) const;
    };
    struct Seen {
        size_t frame;
        FileIdentity identity;
    };
    struct Written {
        size_t frame;
        std::string name;
        FileIdentity identity;
    };
    // The frame or output found at a name.
    struct Match {
        size_t frame = 0;
        bool found = false;
    };

    static InodeKey inodeKey(const FileIdentity& identity);
    void see(size_t index, const FileIdentity& identity);
    Match writtenAt(const std::string& name, const FileIdentity& there) const;
    Match frameAt(const std::string& name, const FileIdentity& there, std::string& unknown) const;
    bool stillAt(const std::string& name, const FileIdentity& identity) const;

    const std::vector<std::string>& frames_;
    const OutputFolder& folder_;
    std::unordered_multimap<InodeKey, Seen, KeyHash> seen_;
    // A name a frame's path may end at -> the frame.
    std::unordered_multimap<std::string, size_t> endings_;
    // The first frame that cannot be looked up, and why (0: none).
    size_t unknownFrame_ = 0;
    int unknownError_ = 0;
    std::unordered_multimap<InodeKey, Written, KeyHash> written_;
};

}  // namespace KestruneDecode
