/*
 * Holds the film-stock table and the value rules of frame metadata. The table lives in one
 * function-local static and is filled once, on the first keycode construction, so filmStockTable
 * sees an empty map until then. FrameTimecode::normalize carries each unit into the next larger
 * one with carry and wraps the hours into a day. keycode copies field by field. ImageMetaData
 * builds from defaults and calls reset to clear the timecode, key code and remaining fields.
 */
#include "core/ImageMetaData.h"

#include <cstdlib>
#include <mutex>

namespace {

// A function-local static is built on first use and shared by the filler and filmStockTable, so
// both see the same map.
FilmStockTable& mutableFilmStockTable() {
    static FilmStockTable table;
    return table;
}

void fillFilmStockTable() {
    static std::once_flag filled;
    // call_once runs the fill a single time per process even when keycodes are constructed on
    // several threads; a concurrent caller waits until the map is complete.
    std::call_once(filled, [] {
        // Keys are (manufacturer, film type) pairs; several keys share one two-letter code, such
        // as "FN" or "KL".
        mutableFilmStockTable() = {
            {{0, 0}, {"--", "Unknown Filmtype"}},
            {{0, 29}, {"OU", "Filmotec Orwo UN54 (100 ASA)"}},
            {{0, 37}, {"OU", "Filmotec Orwo N74 (400 ASA)"}},
            {{1, 20}, {"AN", "Agfa XT 100"}},
            {{1, 24}, {"AM", "Agfa XTR 250"}},
            {{1, 83}, {"AF", "Agfa XT 320"}},
            {{1, 84}, {"AS", "Agfa XTS 400"}},
            {{2, 0}, {"KP", "Kodak 5600 (PRT 640T)"}},
            {{2, 1}, {"EK", "Kodak 5201, 7201 (VSN2 50D)"}},
            {{2, 5}, {"EQ", "Kodak 5205, 7205 (VSN2 250D)"}},
            {{2, 7}, {"EN", "Kodak 5207, 7207 (VSN3 250D)"}},
            {{2, 12}, {"EM", "Kodak 5212, 7212 (VSN2 100T)"}},
            {{2, 17}, {"EL", "Kodak 5217, 7217 (VSN2 200T)"}},
            {{2, 18}, {"EH", "Kodak 5218, 7218 (VSN2 500T)"}},
            {{2, 19}, {"EJ", "Kodak 5219, 7219 (VSN3 500T)"}},
            {{2, 20}, {"KY", "Kodak 5620, 7620 (PRT 640T)"}},
            {{2, 22}, {"KE", "Kodak 5222, 7222 (DOUBLE-X)"}},
            {{2, 24}, {"KL", "Kodak 5224 (4-X Pan)"}},
            {{2, 29}, {"EB", "Kodak 5229, 7229 (VSN2 Expr 500T)"}},
            {{2, 31}, {"KH", "Kodak 5231, 7231 (PLUS-X)"}},
            {{2, 34}, {"KD", "Kodak 5234, 7234 (B&W Intermed)"}},
            {{2, 42}, {"EV", "Kodak 5242, 2242, 7242 (VSN Color Intermed)"}},
            {{2, 43}, {"KA", "Kodak 5243, 7243 (Color Intermed)"}},
            {{2, 44}, {"KV", "Kodak 5244, 7244 (EXR Color Intermed)"}},
            {{2, 45}, {"KK", "Kodak 5245, 7245 (EXR 50D)"}},
            {{2, 46}, {"KI", "Kodak 5246, 7246 (VSN 250D)"}},
            {{2, 47}, {"KB", "Kodak 5247, 7247 (ECN 125T)"}},
            {{2, 48}, {"KM", "Kodak 5248, 7248 (EXR 100T)"}},
            {{2, 49}, {"KO", "Kodak 5249, 7249 (Color Rev Intermed)"}},
            {{2, 60}, {"EU", "Kodak 5260, 7260 (VSN2 500T)"}},
            {{2, 63}, {"EE", "Kodak 5263, 7263 (VSN 500T)"}},
            {{2, 65}, {"EC", "Kodak 7265 (PLUS-X Reversal)"}},
            {{2, 66}, {"ED", "Kodak 7266 (TRI-X Reversal)"}},
            {{2, 72}, {"KS", "Kodak 5272, 7272 (Color Intermed)"}},
            {{2, 74}, {"KZ", "Kodak 5274, 7274 (VSN 200T)"}},
            {{2, 77}, {"KQ", "Kodak 5277, 7277 (VSN 320T)"}},
            {{2, 79}, {"KU", "Kodak 5279, 7279 (VSN 500T)"}},
            {{2, 84}, {"EG", "Kodak 5284, 7284 (VSN Expr 500T)"}},
            {{2, 85}, {"EA", "Kodak 5285 (100D)"}},
            {{2, 87}, {"KW", "Kodak 5287, 7287 (EXR Ultra Latitude)"}},
            {{2, 89}, {"KR", "Kodak 5289, 7289 (VSN 800T)"}},
            {{2, 92}, {"KN", "Kodak 7292 (ECN 320T)"}},
            {{2, 93}, {"KL", "Kodak 5293, 7293 (EXR 200T)"}},
            {{2, 94}, {"KG", "Kodak 5294, 7294 (ECN 400T)"}},
            {{2, 95}, {"KF", "Kodak 5295 (ECN 400T)"}},
            {{2, 96}, {"KJ", "Kodak 5296, 7296 (EXR 500T)"}},
            {{2, 97}, {"KC", "Kodak 5297, 7297 (ECN 250D ("}},
            {{2, 98}, {"KT", "Kodak 5298, 7298 (EXR 500T)"}},
            {{2, 99}, {"EI", "Kodak 5299, 7299 (VSN2 HD Color Scan)"}},
            {{3, 1}, {"FI", "Fuji 8501, 8601 (F-CI)"}},
            {{3, 2}, {"FI", "Fuji 8502, 8602 (F-CI)"}},
            {{3, 3}, {"FI", "Fuji 8503, 8603 (F-CI)"}},
            {{3, 10}, {"FN", "Fuji 8510, 8610 (F-64)"}},
            {{3, 11}, {"FN", "Fuji 8511, 4511 (ETERNA-RDI)"}},
            {{3, 14}, {"FN", "Fuji 8514, 8614 (F-500)"}},
            {{3, 20}, {"FN", "Fuji 8520, 8620 (F-64D)"}},
            {{3, 21}, {"FN", "Fuji 8521, 8621 (F-64D)"}},
            {{3, 22}, {"FN", "Fuji 8522, 8622 (F-64D)"}},
            {{3, 30}, {"FN", "Fuji 8530, 8630 (F-125)"}},
            {{3, 31}, {"FN", "Fuji 8531, 8631 (F-125)"}},
            {{3, 32}, {"FN", "Fuji 8532, 8632 (F-125)"}},
            {{3, 40}, {"FR", "Fuji 8540 (VELVIA Color Rev)"}},
            {{3, 43}, {"FN", "Fuji 8543, 8643 (ETERNA Vivid 160)"}},
            {{3, 47}, {"FN", "Fuji 8547, 8647 (ETERNA Vivid 500)"}},
            {{3, 50}, {"FN", "Fuji 8550, 8650 (F-250)"}},
            {{3, 51}, {"FN", "Fuji 8551, 8651, 8751 (F-250)"}},
            {{3, 52}, {"FN", "Fuji 8552, 8652 (F-250)"}},
            {{3, 53}, {"FN", "Fuji 8553, 8653 (ETERNA 250)"}},
            {{3, 60}, {"FN", "Fuji 8560, 8660 (F-250D)"}},
            {{3, 61}, {"FN", "Fuji 8561, 8661 (F-250D)"}},
            {{3, 62}, {"FN", "Fuji 8562, 8662 (F-250D)"}},
            {{3, 63}, {"FN", "Fuji 8563, 8663 (ETERNA 250D)"}},
            {{3, 70}, {"FN", "Fuji 8570, 8670 (F-500)"}},
            {{3, 71}, {"FN", "Fuji 8571, 8671 (F-500)"}},
            {{3, 72}, {"FN", "Fuji 8572, 8672 (F-500)"}},
            {{3, 73}, {"FN", "Fuji 8573, 8673 (ETERNA 500)"}},
            {{3, 82}, {"FN", "Fuji 8582, 8682 (F-400)"}},
            {{3, 83}, {"FN", "Fuji 8583, 8683 (ETERNA 400)"}},
            {{3, 92}, {"FN", "Fuji 8592, 8692 (REALA 500D)"}},
        };
    });
}

int32_t frameRate(int32_t rateCode) {
    // Codes outside 1 to 3 give 0, which normalize reads as an unknown rate.
    switch (rateCode) {
        case 1:
            return 24;
        case 2:
            return 25;
        case 3:
            return 30;
        default:
            return 0;
    }
}

// Moves whole units of `lower` into `higher`, leaving lower in [0, base).
void carry(int32_t& lower, int32_t& higher, int32_t base) {
    // Truncating division first moves whole units: frames 50 at base 24 add 2 to seconds and leave
    // 2. A negative rest is then borrowed. Take -61 at base 60: the first step adds -1 to higher
    // and leaves -1. The borrow then makes it 59 and takes one more from higher, so -61 seconds
    // becomes -2 minutes plus 59.
    if (std::llabs(lower) >= base) {
        higher += lower / base;
        lower %= base;
    }
    if (lower < 0) {
        lower += base;
        higher -= 1;
    }
}

}  // namespace

const FilmStockTable& filmStockTable() {
    return mutableFilmStockTable();
}

bool FrameTimecode::normalize() {
    // Frames go first, then seconds, minutes and hours, so each carry includes what the step
    // before added.
    const int32_t rate = frameRate(rateCode);
    if (rate > 0) {
        carry(frames, seconds, rate);
    }
    carry(seconds, minutes, 60);
    carry(minutes, hours, 60);
    // The hours keep their sign through %, so -25 becomes -1 and then 23 below, and 25 becomes 1;
    // whole days are dropped.
    if (std::llabs(hours) > 23) {
        hours %= 24;
    }
    // valid is set even when the rate is unknown and the frames were left uncarried.
    valid = true;
    if (hours < 0) {
        hours += 24;
    }
    return true;
}

keycode::keycode() {
    // Any object holding a keycode, such as ImageMetaData, also fills the table when it is built.
    fillFilmStockTable();
}

// The members take their initializers first, then operator= overwrites them. No fill is needed,
// since the source keycode was itself built by a constructor that ran it or copied from one that
// did.
keycode::keycode(const keycode& other) {
    *this = other;
}

keycode& keycode::operator=(const keycode& other) {
    if (&other == this) {
        return *this;
    }
    // Only two characters are copied and the third is set to '\0', so the copy holds a terminated
    // two-character text whatever the source's third byte.
    stockCode[0] = other.stockCode[0];
    stockCode[1] = other.stockCode[1];
    stockCode[2] = '\0';
    manufacturerCode = other.manufacturerCode;
    filmTypeCode = other.filmTypeCode;
    prefix = other.prefix;
    count = other.count;
    perfOffset = other.perfOffset;
    perfsPerFoot = other.perfsPerFoot;
    auxValue = other.auxValue;
    flag = other.flag;
    return *this;
}

// reset leaves the timecode normalized, so even a default ImageMetaData reports a valid timecode
// of zeros.
ImageMetaData::ImageMetaData() {
    reset();
}

ImageMetaData::ImageMetaData(const std::string& sourceNodeType, const std::string& sourceNodeName,
                             const std::string& sourcePortName, const std::string& inputName)
    : sourceNodeType(sourceNodeType),
      sourceNodeName(sourceNodeName),
      sourcePortName(sourcePortName),
      inputName(inputName) {
    reset();
}

// Members are default-built first, keyCode's constructor included; then the defaulted operator=
// copies every field, the key code through its own operator=.
ImageMetaData::ImageMetaData(const ImageMetaData& other) {
    *this = other;
}

void ImageMetaData::reset() {
    text5 = text6 = text7 = text8 = text9 = text10 = text11 = text12 = text13 = std::string();
    timecode = FrameTimecode();
    // normalize on the zeroed timecode changes no number and sets valid to true.
    timecode.normalize();
    aux1 = aux2 = aux3 = 0;
    keyCode.stockCode[0] = '?';
    keyCode.stockCode[1] = '?';
    keyCode.stockCode[2] = '\0';
    // 255 for both manufacturer and film type is a pair that no table entry uses.
    keyCode.manufacturerCode = 255;
    keyCode.filmTypeCode = 255;
    keyCode.prefix = keyCode.count = keyCode.perfOffset = 0;
    aux4 = 255;
    aux5 = aux6 = aux7 = aux8 = 0;
}
