#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "api/RgbImageData.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"

// The pieces of kestrune_decode: arguments, the TIFF writer and the run over
// the frames.
namespace KestruneDecode {

struct Options {
    ZariRar::ZariRarDecoderSettings settings;
    bool fromHeader = false;  // each frame with the settings its header records
    int threads = 0;          // 0: every core
    std::string outputFolder;
    std::vector<std::string> frames;
};

const char* usage();

// False with the reason in `error` for arguments that cannot be used.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// A 16-bit RGB TIFF of the image, written whole or not at all.
ZariRar::ErrorValue writeTiff(const std::string& path, const ZariRar::RgbImageData& rgb);

// OUTDIR/<frame file name without its extension>.tif
std::string outputPath(const std::string& folder, const std::string& frame);

// Decodes every frame into its TIFF: a progress line per frame on `progress`,
// "<file>: <message>" on `errors` for a frame that fails, which gets no TIFF.
// Answers 0 when every frame was written, else 1.
int run(const Options& options, FILE* progress, FILE* errors);

}  // namespace KestruneDecode
