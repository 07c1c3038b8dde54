/*
 * Holds the table of export formats that the tests iterate over, and turns a row into the pair of
 * AmtMediaAttributes texts the toolkit parses: one for the compressed file and one for the
 * uncompressed samples. It also gives the coded size of each frame per row, which tests compare
 * with encoder output. exportRow looks rows up by name in the same table, so every name the tests
 * pass must appear in it exactly as written.
 */
#include "amt-toolkit/tests/support/ExportRows.h"

#include <stdexcept>

namespace amt_test {

namespace {

// Compared by content in codedFrameBytes, so a row's family must spell this value exactly.
constexpr const char* kDnxhd = "HD::DNxHD";

}  // namespace

const std::vector<ExportRow>& exportRows() {
    // Field order: name, interlaced, signalStandard, family, dnxhdClass, componentBits,
    // framesPerSecond, height, width. The figure in a name can differ from dnxhdClass: "1080i/50
    // DNxHD 185x" carries class 220, and "1080p/29.97 DNxHD 45" carries 36. DV rows hold 0 in both
    // DNxHD fields.
    static const std::vector<ExportRow> rows = {
        {"1080i/59.94 DNxHD 220x", true, "SS_274M_I", kDnxhd, 220, 10, "29.97", 1080, 1920},
        {"1080i/59.94 DNxHD 220", true, "SS_274M_I", kDnxhd, 220, 8, "29.97", 1080, 1920},
        {"1080i/59.94 DNxHD 145", true, "SS_274M_I", kDnxhd, 145, 8, "29.97", 1080, 1920},
        {"1080i/50 DNxHD 185x", true, "SS_274M_I", kDnxhd, 220, 10, "25", 1080, 1920},
        {"1080i/50 DNxHD 185", true, "SS_274M_I", kDnxhd, 220, 8, "25", 1080, 1920},
        {"1080i/50 DNxHD 120", true, "SS_274M_I", kDnxhd, 145, 8, "25", 1080, 1920},
        {"1080p/25 DNxHD 185x", false, "SS_274M_P", kDnxhd, 220, 10, "25", 1080, 1920},
        {"1080p/25 DNxHD 185", false, "SS_274M_P", kDnxhd, 220, 8, "25", 1080, 1920},
        {"1080p/25 DNxHD 120", false, "SS_274M_P", kDnxhd, 145, 8, "25", 1080, 1920},
        {"1080p/25 DNxHD 36", false, "SS_274M_P", kDnxhd, 36, 8, "25", 1080, 1920},
        {"1080p/24 DNxHD 175x", false, "SS_274M_P", kDnxhd, 220, 10, "24", 1080, 1920},
        {"1080p/24 DNxHD 175", false, "SS_274M_P", kDnxhd, 220, 8, "24", 1080, 1920},
        {"1080p/24 DNxHD 115", false, "SS_274M_P", kDnxhd, 145, 8, "24", 1080, 1920},
        {"1080p/24 DNxHD 36", false, "SS_274M_P", kDnxhd, 36, 8, "24", 1080, 1920},
        {"1080p/23.976 DNxHD 175x", false, "SS_274M_P", kDnxhd, 220, 10, "23.976", 1080, 1920},
        {"1080p/23.976 DNxHD 175", false, "SS_274M_P", kDnxhd, 220, 8, "23.976", 1080, 1920},
        {"1080p/23.976 DNxHD 115", false, "SS_274M_P", kDnxhd, 145, 8, "23.976", 1080, 1920},
        {"1080p/23.976 DNxHD 36", false, "SS_274M_P", kDnxhd, 36, 8, "23.976", 1080, 1920},
        {"1080p/29.97 DNxHD 220x", false, "SS_274M_P", kDnxhd, 220, 10, "29.97", 1080, 1920},
        {"1080p/29.97 DNxHD 220", false, "SS_274M_P", kDnxhd, 220, 8, "29.97", 1080, 1920},
        {"1080p/29.97 DNxHD 145", false, "SS_274M_P", kDnxhd, 145, 8, "29.97", 1080, 1920},
        {"1080p/29.97 DNxHD 45", false, "SS_274M_P", kDnxhd, 36, 8, "29.97", 1080, 1920},
        {"720p/59.94 DNxHD 220x", false, "SS_296M_P", kDnxhd, 220, 10, "59.94", 720, 1280},
        {"720p/59.94 DNxHD 220", false, "SS_296M_P", kDnxhd, 220, 8, "59.94", 720, 1280},
        {"720p/59.94 DNxHD 145", false, "SS_296M_P", kDnxhd, 145, 8, "59.94", 720, 1280},
        {"720p/50 DNxHD 175x", false, "SS_296M_P", kDnxhd, 220, 10, "50", 720, 1280},
        {"720p/50 DNxHD 175", false, "SS_296M_P", kDnxhd, 220, 8, "50", 720, 1280},
        {"720p/50 DNxHD 115", false, "SS_296M_P", kDnxhd, 145, 8, "50", 720, 1280},
        {"720p/29.97 DNxHD 110x", false, "SS_296M_P", kDnxhd, 220, 10, "29.97", 720, 1280},
        {"720p/29.97 DNxHD 110", false, "SS_296M_P", kDnxhd, 220, 8, "29.97", 720, 1280},
        {"720p/29.97 DNxHD 75", false, "SS_296M_P", kDnxhd, 145, 8, "29.97", 720, 1280},
        {"720p/25 DNxHD 90x", false, "SS_296M_P", kDnxhd, 220, 10, "25", 720, 1280},
        {"720p/25 DNxHD 90", false, "SS_296M_P", kDnxhd, 220, 8, "25", 720, 1280},
        {"720p/25 DNxHD 60", false, "SS_296M_P", kDnxhd, 145, 8, "25", 720, 1280},
        {"720p/23.976 DNxHD 90x", false, "SS_296M_P", kDnxhd, 220, 10, "23.976", 720, 1280},
        {"720p/23.976 DNxHD 90", false, "SS_296M_P", kDnxhd, 220, 8, "23.976", 720, 1280},
        {"720p/23.976 DNxHD 60", false, "SS_296M_P", kDnxhd, 145, 8, "23.976", 720, 1280},
        {"576i/25 DV", true, "SS_625_50_I", "DV", 0, 0, "25", 576, 720},
        {"576i/25 DVCPRO 25", true, "SS_625_50_I", "DVCPRO::25", 0, 0, "25", 576, 720},
        {"576i/25 DVCPRO 50", true, "SS_625_50_I", "DVCPRO::50", 0, 0, "25", 576, 720},
        {"576p/25 DV", false, "SS_625_50_P", "DV", 0, 0, "25", 576, 720},
        {"576p/25 DVCPRO 25", false, "SS_625_50_P", "DVCPRO::25", 0, 0, "25", 576, 720},
        {"576p/25 DVCPRO 50", false, "SS_625_50_P", "DVCPRO::50", 0, 0, "25", 576, 720},
        {"480i/29.97 DV", true, "SS_525_60_I", "DV", 0, 0, "29.97", 480, 720},
        {"480i/29.97 DVCPRO 25", true, "SS_525_60_I", "DVCPRO::25", 0, 0, "29.97", 480, 720},
        {"480i/29.97 DVCPRO 50", true, "SS_525_60_I", "DVCPRO::50", 0, 0, "29.97", 480, 720},
        {"480p/29.97 DV", false, "SS_525_60_P", "DV", 0, 0, "29.97", 480, 720},
        {"480p/29.97 DVCPRO 25", false, "SS_525_60_P", "DVCPRO::25", 0, 0, "29.97", 480, 720},
        {"480p/29.97 DVCPRO 50", false, "SS_525_60_P", "DVCPRO::50", 0, 0, "29.97", 480, 720},
        {"480p/23.976 DV", false, "SS_525_60_P", "DV", 0, 0, "23.976", 480, 720},
        {"480p/23.976 DVCPRO 25", false, "SS_525_60_P", "DVCPRO::25", 0, 0, "23.976", 480, 720},
        {"480p/23.976 DVCPRO 50", false, "SS_525_60_P", "DVCPRO::50", 0, 0, "23.976", 480, 720},
    };
    // The static local is built once, on the first call. References to its rows therefore stay
    // valid for the rest of the run.
    return rows;
}

// A linear search over the table. The first row whose name is equal wins.
const ExportRow& exportRow(std::string_view name) {
    for (const ExportRow& row : exportRows()) {
        if (name == row.name) {
            return row;
        }
    }
    // An unknown name throws instead of returning a default row, so a misspelt name fails the test
    // at once.
    throw std::invalid_argument("no export row " + std::string(name));
}

std::pair<std::string, std::string> describe(const ExportRow& row,
                                             const DescriptionOptions& options) {
    // Both texts share this header, the audio block, the rate line and the width line.
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<AmtMediaAttributes>\n\t<format>\n";
    // With default options this reads 0 tracks, 16 bits and 48000, and the type
    // Media::WAVE::Uncompressed.
    const std::string audio =
        "\t<audioTracks>" + std::to_string(options.audioTracks) + "</audioTracks>\n\t<audioBits>" +
        std::to_string(options.audioBits) + "</audioBits>\n\t<audioBitRate>" +
        std::to_string(options.audioRate) + "</audioBitRate>\n" + "\t<audioCompressionType>" +
        kCompressionNamespace + "::WAVE::Uncompressed</audioCompressionType>\n";
    const std::string rate =
        std::string("\t<framesPerSecond>") + row.framesPerSecond + "</framesPerSecond>\n";
    const std::string width = "\t<storedWidth>" + std::to_string(row.width) + "</storedWidth>\n";

    std::string compressed = header + "\t\t<mediaFormat>Compressed</mediaFormat>\n";
    compressed += std::string("\t\t<signalStandard>") + row.signalStandard + "</signalStandard>\n";
    compressed += "\t\t<dropFrame>kAVXFalse</dropFrame>\n";
    // For DNxHD rows this gives "Media::HD::DNxHD".
    compressed += std::string("\t\t<compressionType>") + kCompressionNamespace +
                  "::" + row.compressionFamily + "</compressionType>\n";
    // DV rows have class 0 and component bits 0, so both DNxHD lines are left out of their
    // compressed text.
    if (row.dnxhdClass > 0) {
        compressed += "\t\t<dnxhdMbitsPerSecond>" + std::to_string(row.dnxhdClass) +
                      "</dnxhdMbitsPerSecond>\n";
    }
    if (row.componentBits > 0) {
        compressed += "\t\t<dnxhdComponentBits>" + std::to_string(row.componentBits) +
                      "</dnxhdComponentBits>\n";
    }
    compressed += "\t</format>\n";
    // Only the compressed text takes the timecode option. The uncompressed text is fixed at
    // 00:00:00:00.
    compressed += std::string("\t<timecode>") +
                  (options.timecode != nullptr ? options.timecode : "01:00:00:00") +
                  "</timecode>\n";
    compressed += "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n" + rate;
    // The compressed text stores the field height for interlaced rows: 1080i gives 540 and 576i
    // gives 288. The uncompressed text below always carries the full height.
    compressed += "\t<storedHeight>" +
                  std::to_string(row.interlaced ? row.height / 2 : row.height) +
                  "</storedHeight>\n" + width + audio;
    // tapeName appears only in the compressed text, and only when the option is set.
    if (options.tapeName != nullptr) {
        compressed += std::string("\t<tapeName>") + options.tapeName + "</tapeName>\n";
    }
    compressed += "\t<extendedAttributes>\n\t</extendedAttributes>\n</AmtMediaAttributes>";

    // 720 and 1080 rows count as high definition, getting the 709 colour space and signal-standard
    // raster geometry. 576 and 480 rows get 601 and the composer-canonical geometry.
    const bool highDefinition = row.height >= 600;
    std::string uncompressed = header + "\t\t<mediaFormat>Uncompressed</mediaFormat>\n";
    uncompressed +=
        std::string("\t\t<signalStandard>") + row.signalStandard + "</signalStandard>\n";
    uncompressed += highDefinition ? "\t\t<colorSpace>CS_YCbCr_709</colorSpace>\n"
                                   : "\t\t<colorSpace>CS_YCbCr_601</colorSpace>\n";
    uncompressed +=
        "\t\t<colorComponentOrder>CCO_CbYCrY_NoA</colorComponentOrder>\n"
        "\t\t<chromaSubSampling>CSS_4220</chromaSubSampling>\n"
        "\t\t<resolution>RS_FULL</resolution>\n";
    // Only 10-bit rows get the 16-bit container format. 8-bit DNxHD rows and DV rows, whose value
    // is 0, both get CT_UCHAR.
    uncompressed += row.componentBits == 10
                        ? "\t\t<componentDataFormat>CT_USHORT_10_6</componentDataFormat>\n"
                        : "\t\t<componentDataFormat>CT_UCHAR</componentDataFormat>\n";
    uncompressed += "\t\t<crtRange>CRT_VideoRange</crtRange>\n";
    // Among interlaced rows, 1080 and 576 (500 lines or more) are described as field 1 first, and
    // 480 as field 2 first.
    if (!row.interlaced) {
        uncompressed += "\t\t<bufferFieldOrder>BFO_Progressive</bufferFieldOrder>\n";
    } else if (row.height >= 500) {
        uncompressed += "\t\t<bufferFieldOrder>BFO_Merged_F1_First</bufferFieldOrder>\n";
    } else {
        uncompressed += "\t\t<bufferFieldOrder>BFO_Merged_F2_First</bufferFieldOrder>\n";
    }
    uncompressed += "\t\t<bufferLineOrientation>BLO_Top_Bot</bufferLineOrientation>\n";
    uncompressed += highDefinition ? "\t\t<rasterGeometry>RGT_SignalStandard</rasterGeometry>\n"
                                   : "\t\t<rasterGeometry>RGT_ComposerCanonical</rasterGeometry>\n";
    uncompressed +=
        "\t\t<isAlphaPresent>kAVXFalse</isAlphaPresent>\n"
        "\t\t<alignment>16</alignment>\n"
        "\t\t<isAlpha0Transparent>kAVXBool_Max</isAlpha0Transparent>\n"
        "\t</format>\n"
        "\t<timecode>00:00:00:00</timecode>\n"
        "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n";
    // The rate and width lines are the same strings used in the compressed text, so both
    // descriptions agree on them.
    uncompressed += rate + "\t<storedHeight>" + std::to_string(row.height) + "</storedHeight>\n";
    uncompressed += width + audio + "\t<extendedAttributes></extendedAttributes>\n";
    uncompressed += "</AmtMediaAttributes>";
    return {compressed, uncompressed};
}

// A DNxHD row at 720 lines gives 458752 bytes for class 220 and 303104 otherwise. At other
// heights, 220 gives 917504, 145 gives 606208 and anything else gives 188416. DV and DVCPRO::25
// take the 25 Mbit/s size: 144000 at 576 lines and 120000 otherwise. DVCPRO::50 doubles it, so
// 576i DVCPRO 50 gives 288000.
size_t codedFrameBytes(const ExportRow& row) {
    const std::string family = row.compressionFamily;
    if (family == kDnxhd) {
        if (row.height == 720) {
            return row.dnxhdClass == 220 ? 458752 : 303104;
        }
        return row.dnxhdClass == 220 ? 917504 : (row.dnxhdClass == 145 ? 606208 : 188416);
    }
    const size_t dv25 = row.height == 576 ? 144000 : 120000;
    return family == "DVCPRO::50" ? 2 * dv25 : dv25;
}

}  // namespace amt_test
