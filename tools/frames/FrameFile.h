#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Putting a frame's bytes at a name, whole or not at all.
namespace KestruneFrames {

// How a write ended: 0 or the errno of the failure, whether the file was
// open by then (what failed was the write, not the open), and, where the
// system's reason alone would mislead, what refused.
struct FileWrite {
    int error = 0;
    bool opened = false;
    std::string cause;

    // "cannot open <path> for writing: <reason>" or "cannot write <path>: <reason>".
    std::string message(const std::string& path) const;
};

// Writes `bytes` to a file of the writer's own beside the name, and renames
// it to the name only when whole: what was there stays until then (its owner,
// group, permissions, ACL and extended attributes carried over as far as the
// folder takes them, the permissions never wider), and a write that fails
// leaves nothing behind. A link is written through, to a name that is not
// there yet too, and stays; a file the user may not write is refused. A
// device, a FIFO, a terminal or a file open through /proc (/dev/stdout) at
// the name is written in place. Every look-up is made relative to a folder,
// so that a working folder of any depth serves.
FileWrite writeFileWhole(const std::vector<uint8_t>& bytes, const std::string& path);

}  // namespace KestruneFrames
