/*
 * Maps a parsed media description to encoder settings. chooseVideoCodec first resets the settings.
 * DNxHD descriptions then go to a table lookup that fills the codec, pixel format, bit rate,
 * compression id and frame size. Every other compression goes to a DV path that checks the frame
 * rate against the line count and picks a chroma layout. Each path returns a bad-description
 * status before writing any setting when the description does not fit.
 */
#include "amt-toolkit/VideoCodecSettings.h"

namespace amt {

namespace {

// One encodable DNxHD variant. The first four fields are the key matched against the description;
// the last three are what a match yields.
struct DnxhdProfile {
    int height;
    bool interlaced;
    int bits;
    int mediaClass;  // the class the description names (220, 145 or 36)
    int megabits;    // the rate the encoder lists for the matching id
    int compressionId;
    int frameBytes;
};

// Rows are searched in order and the first full match wins. No two rows share height, interlace,
// bits and class, so row order does not change the result. Combinations with no row, such as class
// 36 interlaced or at 720 lines, are refused.
const DnxhdProfile kDnxhdProfiles[] = {
    // 1080p at 10 bits is listed only at 175/185/365/440: 185 is the 220 family.
    {1080, false, 10, 220, 185, 1235, 917504}, {1080, false, 8, 220, 220, 1238, 917504},
    {1080, false, 8, 145, 145, 1237, 606208},  {1080, false, 8, 36, 36, 1253, 188416},
    {1080, true, 10, 220, 220, 1241, 917504},  {1080, true, 8, 220, 220, 1243, 917504},
    {1080, true, 8, 145, 145, 1242, 606208},   {720, false, 10, 220, 220, 1250, 458752},
    {720, false, 8, 220, 220, 1251, 458752},   {720, false, 8, 145, 145, 1252, 303104},
};

ToolkitStatus chooseDnxhd(const MediaDescription& description, VideoCodecSettings& settings) {
    for (const DnxhdProfile& profile : kDnxhdProfiles) {
        if (profile.height == description.height && profile.interlaced == description.interlaced &&
            profile.bits == description.componentBits &&
            profile.mediaClass == description.dnxhdClass) {
            settings.codec = AV_CODEC_ID_DNXHD;
            settings.pixelFormat =
                description.componentBits == 10 ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV422P;
            // Megabits become bits per second: the 1080p 8-bit class 145 row gives 145,000,000.
            settings.bitRate = int64_t(profile.megabits) * 1000000;
            settings.compressionId = profile.compressionId;
            settings.dnxhdFrameBytes = profile.frameBytes;
            return ToolkitStatus();
        }
    }
    // Example: class 36 at 1080 interlaced lines and 8 bits has no row, so the text is 'no DNxHD
    // 36 at 1080i and 8 bits'.
    return ToolkitStatus::failure(kBadDescription, "no DNxHD %d at %d%s and %d bits",
                                  description.dnxhdClass, description.height,
                                  description.interlaced ? "i" : "p", description.componentBits);
}

ToolkitStatus chooseDv(const MediaDescription& description, VideoCodecSettings& settings) {
    // Only 576 lines count as the 625-line case. Every other height, 480 included, must use one of
    // the two 1001-denominator rates.
    const bool lines625 = description.height == 576;
    const FrameRate rate = description.frameRate;
    const bool rateFits =
        lines625 ? rate.numerator == 25 && rate.denominator == 1
                 : rate.denominator == 1001 && (rate.numerator == 30000 || rate.numerator == 24000);
    if (!rateFits) {
        return ToolkitStatus::failure(kBadDescription, "DV at %d lines takes %s frames per second",
                                      description.height, lines625 ? "25" : "29.97 or 23.976");
    }
    settings.codec = AV_CODEC_ID_DVVIDEO;
    // Plain DV gets 4:2:0 planes at 576 lines and 4:1:1 otherwise. DVCPRO 25 gets 4:1:1 at both
    // heights, and any other compression reaching here, DVCPRO 50 among them, gets 4:2:2.
    switch (description.compression) {
        case Compression::DV:
            settings.pixelFormat = lines625 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
            break;
        case Compression::DVCPRO25:
            settings.pixelFormat = AV_PIX_FMT_YUV411P;
            break;
        default:
            settings.pixelFormat = AV_PIX_FMT_YUV422P;
            break;
    }
    return ToolkitStatus();
}

}  // namespace

ToolkitStatus chooseVideoCodec(const MediaDescription& description, VideoCodecSettings& settings) {
    // The reset means fields a path never sets are zero rather than left over from an earlier
    // call, for example the bit rate, compression id and frame bytes on the DV path. Any
    // compression other than DNxHD takes the DV path.
    settings = VideoCodecSettings();
    return description.compression == Compression::DNxHD ? chooseDnxhd(description, settings)
                                                         : chooseDv(description, settings);
}

}  // namespace amt
