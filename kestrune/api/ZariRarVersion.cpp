/*
 * Builds the library's version record from the revision text compiled in as KESTRUNE_REVISION.
 * makeVersion fixes the version at 4.0 and decides from the revision whether this is a numbered
 * build or a development build. It then writes the matching printable text into the record's
 * 256-character field. asText simply exposes that field.
 */
#include "api/ZariRarVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/ZariRarVersionInternal.h"

#ifndef KESTRUNE_REVISION
// With no revision given at compile time the text is empty, and makeVersion reports that as a
// development build.
#define KESTRUNE_REVISION ""
#endif

namespace {
constexpr double kVersion = 4.0;
constexpr const char* kReleaseName = "Morvalen";
}  // namespace

namespace ZariRar {

ZariRarVersion getZariRarSDKVersion() {
    return ZariRarPrivate::makeVersion(KESTRUNE_REVISION);
}

const char* asText(const ZariRarVersion& version) {
    return version.text;
}

}  // namespace ZariRar

namespace ZariRarPrivate {

ZariRar::ZariRarVersion makeVersion(const char* revision) {
    ZariRar::ZariRarVersion result{};
    result.version = kVersion;
    const size_t length = revision != nullptr ? std::strlen(revision) : 0;
    const char last = length > 0 ? revision[length - 1] : '\0';
    // A final M, S or P makes a development build whatever the digits are. For example "1234M"
    // gives build 0, while "1234" gives build 1234 and the text "4.0 build 1234" followed by the
    // release name.
    const bool development = last == 'M' || last == 'S' || last == 'P';
    // atoi reads only the leading digits, so text with none yields 0 and falls to the development
    // branch.
    result.build = development || length == 0 ? 0 : std::atoi(revision);
    if (result.build > 0) {
        snprintf(result.text, sizeof result.text, "%1.1f build %d %s", result.version, result.build,
                 kReleaseName);
    } else {
        // A negative atoi result also lands here and is reset to 0, so build is never negative.
        result.build = 0;
        snprintf(result.text, sizeof result.text, "%1.1f development build %s", result.version,
                 kReleaseName);
    }
    return result;
}

}  // namespace ZariRarPrivate
