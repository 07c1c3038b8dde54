#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "DecodeOptions.h"

// The run of kestrune_decode over its frames.
namespace KestruneDecode {

// <frame file name without its extension>.tif, written into OUTDIR.
std::string outputName(const std::string& frame);

// Decodes every frame into its TIFF. Progress goes to `progress`: a line per
// frame written, then "N decoded, M failed". A frame that fails gets
// "[i/n] <file>: <message>" on `errors` and no TIFF; the next frames go on.
// A frame is never written over a frame of the run, nor over an output written
// earlier in the run. Answers 0 when every frame was written, 1 when one
// failed, 2 when the output folder cannot be used (then nothing is read).
// `beforeOutput`, for tests, is called with a frame's index once it is
// decoded, before its output is written.
int run(const Options& options, FILE* progress, FILE* errors,
        const std::function<void(size_t)>& beforeOutput = std::function<void(size_t)>());

}  // namespace KestruneDecode
