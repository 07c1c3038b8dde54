#pragma once

#include "api/ZariRarVersion.h"

namespace ZariRarPrivate {

// The version record for a revision text: one ending in M, S or P (a modified,
// switched or partial checkout) is a development build.
ZariRar::ZariRarVersion makeVersion(const char* revision);

}  // namespace ZariRarPrivate
