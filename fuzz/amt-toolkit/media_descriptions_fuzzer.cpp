// The two media descriptions come from the export node over the encoder channel, through the
// encoder process unchanged: another process's bytes. The input is the compressed text, a NUL and
// the uncompressed text, as they lie in the channel's data area.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "amt-toolkit/MediaDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const auto* separator = static_cast<const char*>(std::memchr(text, 0, size));
    const std::string compressed(text, separator != nullptr ? separator : text + size);
    const std::string uncompressed =
        separator != nullptr ? std::string(separator + 1, text + size).c_str() : "";

    amt::MediaDescription description;
    const amt::ToolkitStatus status =
        amt::parseMediaDescriptions(compressed.c_str(), uncompressed.c_str(), description);
    if (status.text().size() > amt::kMaxStatusText) {
        __builtin_trap();
    }
    // What a description lets through must be something the toolkit can write.
    if (status.ok() &&
        (description.width <= 0 || description.height <= 0 || description.audioTracks < 0 ||
         description.audioTracks > amt::kMaxAudioTracks || description.videoSampleBytes() == 0 ||
         description.frameRate.numerator <= 0 || description.frameRate.denominator <= 0)) {
        __builtin_trap();
    }
    return 0;
}
