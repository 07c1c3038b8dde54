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
// that ignores case) leads nowhere else; where the folder's inode numbers tell
// no spellings apart, by their names and how they look. An output that is there
// and cannot be told apart from every frame is refused too. Every check is a
// few hashed look-ups, however many frames the run has.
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
    // Device, size and modification time: how files are looked up where inode
    // numbers tell no spellings apart.
    struct LookKey {
        dev_t device;
        uint64_t size;
        long seconds;
        long nanoseconds;
        bool operator==(const LookKey& other) const {
            return device == other.device && size == other.size && seconds == other.seconds &&
                   nanoseconds == other.nanoseconds;
        }
    };
    struct KeyHash {
        size_t operator()(const InodeKey& key) const;
        size_t operator()(const LookKey& key) const;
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
    // The frame or output found at a name, and whether it is that file for
    // certain (else it may be).
    struct Match {
        size_t frame = 0;
        bool certain = false;
        bool found = false;
    };

    static InodeKey inodeKey(const FileIdentity& identity);
    static LookKey lookKey(const FileIdentity& identity);
    void see(size_t index, const FileIdentity& identity);
    Match writtenAt(const std::string& name, const FileIdentity& there) const;
    Match frameAt(const std::string& name, const FileIdentity& there, std::string& unknown) const;
    bool certainlyAt(size_t frame, const std::string& name, const FileIdentity& there) const;
    // Whether two identities are one file, as the folder tells files apart.
    bool isFile(const FileIdentity& a, const FileIdentity& b) const;
    bool stillAt(const std::string& name, const FileIdentity& identity) const;

    const std::vector<std::string>& frames_;
    const OutputFolder& folder_;
    std::unordered_multimap<InodeKey, Seen, KeyHash> seen_;
    std::unordered_multimap<LookKey, Seen, KeyHash> seenByLook_;
    // spellingKey of a name a frame's path may end at -> that name and the frame.
    std::unordered_multimap<std::string, std::pair<std::string, size_t>> endings_;
    // The first frame that cannot be looked up, and why (0: none).
    size_t unknownFrame_ = 0;
    int unknownError_ = 0;
    std::unordered_multimap<InodeKey, Written, KeyHash> written_;
    std::unordered_multimap<std::string, Written> writtenBySpelling_;
};

}  // namespace KestruneDecode
