#pragma once

#include <set>
#include <string>

#include "castrel/CastrelFileIdentity.h"

// The media of a clip that an earlier export (of another process, say) wrote into its folder:
// the toolkit's track files <clip>V01.mxf, <clip>A01.mxf ..., <clip> being the folder's name.
// A file is the clip's only when both its name and what it holds say so: an MXF file whose header
// says that the toolkit made it, for that clip and that track. Anything else stays, whatever its
// name: another program's file, another clip's media, a link, and the temporary file of an
// export that may still be running.
class ClipMedia {
public:
    explicit ClipMedia(std::string directory);

    // Deletes the clip's track files in the folder but those named in kept, which stay already,
    // and in spared; warns of each that stays (folder as the host names it) and adds its name to
    // kept.
    void delete_all(const std::string& folder, std::set<std::string>& kept,
                    const std::set<std::string>& spared) const;

    // Whether the name in the folder holds one of the clip's track files, and which file it is.
    bool holds_track(const std::string& name, FileIdentity& identity) const;

private:
    // A name of the form <clip>V01.mxf or <clip>Ann.mxf: the track's part of it, or "".
    std::string track_named(const std::string& name) const;

    std::string directory_;
    std::string clip_;
};
