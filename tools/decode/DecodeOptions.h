#pragma once

#include <string>
#include <vector>

#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"

// The command line of kestrune_decode and the settings each frame develops with.
namespace KestruneDecode {

enum class Request { Decode, Usage, Version };

struct Options {
    Request request = Request::Decode;
    ZariRar::ZariRarDecoderSettings settings;
    bool debayerGiven = false;  // else the debayer mode follows the processing version
    bool fromHeader = false;    // each frame with the settings its header records
    int threads = 0;            // 0: every core
    std::string outputFolder;
    std::vector<std::string> frames;
};

const char* usage();

// False with the reason in `error` for arguments that cannot be used; every
// setting is checked here, before any frame is read.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// The settings of one frame: the options, then under --from-header what the
// frame's own header records, so no frame inherits another's look or version.
ZariRar::ErrorValue frameSettings(const Options& options, const ZariRar::RawImageMetadata& metadata,
                                  ZariRar::ZariRarDecoderSettings& settings);

}  // namespace KestruneDecode
