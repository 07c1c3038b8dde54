#pragma once

#include "core/Export.h"

namespace ZariRar {

struct KESTRUNE_API ZariRarVersion {
    double version;
    int build;
    char text[256];
};

// The library's version: 4.0, the build number of the revision it was made
// from and a printable text.
KESTRUNE_API ZariRarVersion getZariRarSDKVersion();
KESTRUNE_API const char* asText(const ZariRarVersion& version);

}  // namespace ZariRar
