/*
 * Parses and cross-checks the two AmtMediaAttributes XML texts of a file into one
 * MediaDescription. Each text is checked for size and shape before TinyXML parses it, and is then
 * read element by element through DescriptionText, whose failures carry the text's label. The
 * compressed text is read first and fixes the signal standard, compression, frame rate, timecode,
 * audio and tape name. The uncompressed text must then agree with it on standard, bits, rate and
 * audio, and it adds the field order and padding. Names are looked up in fixed tables, and any
 * name missing from a table is refused.
 */
#include "amt-toolkit/MediaDescription.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "video-packing/VideoPacking.h"
#include "xml-text/XmlText.h"

namespace amt {

namespace {

// Full frame size and scan for each signal standard name. For interlaced standards, the compressed
// text's stored height is half of this height.
struct SignalStandard {
    const char* name;
    int width;
    int height;
    bool interlaced;
};

const SignalStandard kSignalStandards[] = {
    {"SS_274M_I", 1920, 1080, true},  {"SS_274M_P", 1920, 1080, false},
    {"SS_296M_P", 1280, 720, false},  {"SS_625_50_I", 720, 576, true},
    {"SS_625_50_P", 720, 576, false}, {"SS_525_60_I", 720, 480, true},
    {"SS_525_60_P", 720, 480, false},
};

// The nominal count bounds the frames field of a start timecode. A denominator of 1001 marks the
// only rates that allow drop frame.
struct RateName {
    const char* name;
    FrameRate rate;
    int nominal;  // frames counted per timecode second
};

// 29.97 counts 30 frames per timecode second, so frames 00 to 29 pass and 30 is refused.
const RateName kRates[] = {
    {"23.976", {24000, 1001}, 24}, {"24", {24, 1}, 24}, {"25", {25, 1}, 25},
    {"29.97", {30000, 1001}, 30},  {"30", {30, 1}, 30}, {"50", {50, 1}, 50},
    {"59.94", {60000, 1001}, 60},  {"60", {60, 1}, 60},
};

struct CompressionFamily {
    const char* name;
    Compression compression;
};

// Compression names carry the toolkit's namespace in front ("<namespace>::DV");
// the family is what follows the first qualifier.
const CompressionFamily kCompressionFamilies[] = {
    {"HD::DNxHD", Compression::DNxHD},
    {"DV", Compression::DV},
    {"DVCPRO::25", Compression::DVCPRO25},
    {"DVCPRO::50", Compression::DVCPRO50},
};

// Values of the uncompressed text that fix how the samples are laid out;
// only the layout of video-packing/VideoPacking.h is read.
struct RequiredValue {
    const char* element;
    const char* value;
};

// Each element below the uncompressed text's format must hold exactly this value, or the text is
// refused as unknown.
const RequiredValue kSampleLayout[] = {
    {"colorComponentOrder", "CCO_CbYCrY_NoA"},
    {"chromaSubSampling", "CSS_4220"},
    {"crtRange", "CRT_VideoRange"},
    {"bufferLineOrientation", "BLO_Top_Bot"},
};

// A real description is a few kilobytes, a few elements deep, with hardly any
// attributes. The parser recurses once per level and compares every new
// attribute with the element's others, so text far beyond that is refused
// before it is parsed.
constexpr size_t kMaxDescriptionBytes = 64 * 1024;
constexpr int kMaxNesting = 32;
constexpr int kMaxAttributes = 64;

struct XmlShape {
    int nesting = 0;     // deepest element nesting
    int attributes = 0;  // most '=' in one start tag
};

// The shape of a text as the parser will see it, found in one pass. Each
// count is at least what the parser meets: a comment or CDATA section ends
// where the parser ends it, anything else after "<!" or "<?" at its first
// '>', every end tag closes a level, and an attribute needs a '='.
XmlShape xmlShape(const std::string& text) {
    XmlShape shape;
    int depth = 0;
    size_t at = 0;
    // Gives the index just past the next `end` at or after `from`, or the text's size when there
    // is none. An unclosed comment or tag therefore ends the scan.
    const auto skipPast = [&](const char* end, size_t from) {
        const size_t found = text.find(end, from);
        return found == std::string::npos ? text.size() : found + strlen(end);
    };
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = skipPast("-->", at + 4);
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = skipPast("]]>", at + 9);
        } else if (text.compare(at, 2, "<!") == 0 || text.compare(at, 2, "<?") == 0) {
            at = skipPast(">", at + 2);
        } else if (text.compare(at, 2, "</") == 0) {
            // An end tag with nothing open leaves depth at 0, so stray end tags cannot push it
            // negative and undercount later nesting.
            depth = depth > 0 ? depth - 1 : 0;
            at = skipPast(">", at + 2);
        } else {
            int attributes = 0;
            bool empty = false;
            size_t i = at + 1;
            while (i < text.size() && text[i] != '>') {
                // A '=' counts one attribute. A quoted value after it is skipped whole, so a '>'
                // or '=' inside quotes neither ends the tag nor counts again: <a x="1>2" y='3'>
                // counts 2.
                if (text[i] == '=') {
                    ++attributes;
                    i = text.find_first_not_of(" \t\r\n", i + 1);
                    if (i != std::string::npos && (text[i] == '"' || text[i] == '\'')) {
                        const size_t close = text.find(text[i], i + 1);
                        i = close == std::string::npos ? text.size() : close + 1;
                    }
                    // When only whitespace follows the '=', find_first_not_of gives npos, and the
                    // index becomes the text's size so the scan stops.
                    i = i == std::string::npos ? text.size() : i;
                    continue;
                }
                // Outside attribute values this is recomputed at each character, so it is true
                // when the scan stops at a '>' that directly follows '/'. Such a self-closing tag
                // opens no level.
                empty = text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>';
                ++i;
            }
            shape.attributes = std::max(shape.attributes, attributes);
            if (!empty) {
                // <a><b/><c></c></a> gives nesting 2: a opens level 1, b opens none, c opens level
                // 2, and the end tags close them.
                shape.nesting = std::max(shape.nesting, ++depth);
            }
            at = i;
        }
    }
    return shape;
}

bool parseCount(const char* text, int& value) {
    // Only one to nine decimal digits are accepted, so the result is at most 999999999 and fits in
    // int. Signs and spaces are refused. On failure `value` is left as it was.
    if (text == nullptr || *text == '\0' || strlen(text) > 9) {
        return false;
    }
    int result = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        result = result * 10 + (*c - '0');
    }
    value = result;
    return true;
}

// One AmtMediaAttributes text; every failure names the text it is about.
class DescriptionText {
public:
    // The label ("compressed" or "uncompressed" in parseMediaDescriptions) is kept as a pointer
    // and prefixes every failure message.
    explicit DescriptionText(const char* label) : label_(label) {}

    ToolkitStatus load(const char* text) {
        if (text == nullptr) {
            return failure("no text");
        }
        // strnlen stops one byte past the limit, so a longer text is refused without measuring all
        // of it.
        if (strnlen(text, kMaxDescriptionBytes + 1) > kMaxDescriptionBytes) {
            return failure("longer than %zu bytes", kMaxDescriptionBytes);
        }
        const std::string whole(text);
        // Shape limits are enforced before the parse, so the parser never meets deep nesting or
        // crowded tags.
        const XmlShape shape = xmlShape(whole);
        if (shape.nesting > kMaxNesting) {
            return failure("nested deeper than %d elements", kMaxNesting);
        }
        if (shape.attributes > kMaxAttributes) {
            return failure("an element with more than %d attributes", kMaxAttributes);
        }
        // Names such as the tape name are kept as written.
        TiXmlBase::SetCondenseWhiteSpace(false);
        xmltext::parse(document_, whole.c_str(), TIXML_ENCODING_UNKNOWN);
        if (document_.Error()) {
            return failure("not XML (%s, line %d)", document_.ErrorDesc(), document_.ErrorRow());
        }
        root_ = document_.RootElement();
        // After a successful load, root_ and format_ are both non-null. value, has and count
        // dereference them unchecked, so they may only be called after load succeeded.
        if (root_ == nullptr || strcmp(root_->Value(), "AmtMediaAttributes") != 0) {
            return failure("root is not AmtMediaAttributes");
        }
        format_ = root_->FirstChildElement("format");
        if (format_ == nullptr) {
            return failure("missing format");
        }
        return ToolkitStatus();
    }

    // The text of an element below <format> (inFormat) or below the root.
    ToolkitStatus value(bool inFormat, const char* element, std::string& text) const {
        // Only the first child element of that name is read, and only one level down.
        const TiXmlElement* found = (inFormat ? format_ : root_)->FirstChildElement(element);
        if (found == nullptr) {
            return failure("missing %s", element);
        }
        // An element with no text gives an empty string rather than a failure. Emptiness is judged
        // later by the caller or by parseCount.
        text = found->GetText() != nullptr ? found->GetText() : "";
        return ToolkitStatus();
    }

    // has looks only directly below the root, never inside format.
    bool has(const char* element) const { return root_->FirstChildElement(element) != nullptr; }

    ToolkitStatus count(bool inFormat, const char* element, int& number) const {
        std::string text;
        ToolkitStatus status = value(inFormat, element, text);
        // A missing element gives "missing <element>". A present one that is not a plain count
        // gives "unknown <element> '<text>'".
        if (status.ok() && !parseCount(text.c_str(), number)) {
            return unsupported(element, text);
        }
        return status;
    }

    ToolkitStatus unsupported(const char* element, const std::string& text) const {
        return failure("unknown %s '%s'", element, text.c_str());
    }

    ToolkitStatus failure(const char* format, ...) const AMT_PRINTF(2, 3) {
        char detail[kMaxStatusText + 1];
        va_list arguments;
        va_start(arguments, format);
        // vsnprintf truncates the detail to kMaxStatusText characters. The result then reads, for
        // example, "compressed XML: missing format".
        vsnprintf(detail, sizeof(detail), format, arguments);
        va_end(arguments);
        return ToolkitStatus::failure(kBadDescription, "%s XML: %s", label_, detail);
    }

private:
    const char* label_;
    TiXmlDocument document_;
    const TiXmlElement* root_ = nullptr;
    const TiXmlElement* format_ = nullptr;
};

// Returns the first failing status from the enclosing function. The checks below therefore report
// only the first problem in reading order.
#define AMT_RETURN_IF_FAILED(expression)      \
    do {                                      \
        ToolkitStatus status_ = (expression); \
        if (!status_.ok()) {                  \
            return status_;                   \
        }                                     \
    } while (0)

ToolkitStatus readMediaFormat(const DescriptionText& text, const char* expected) {
    std::string value;
    AMT_RETURN_IF_FAILED(text.value(true, "mediaFormat", value));
    // The match is exact, so "compressed" in lower case is refused.
    return value == expected ? ToolkitStatus() : text.unsupported("mediaFormat", value);
}

ToolkitStatus readSignalStandard(const DescriptionText& text, MediaDescription& description) {
    std::string name;
    AMT_RETURN_IF_FAILED(text.value(true, "signalStandard", name));
    for (const SignalStandard& standard : kSignalStandards) {
        if (name == standard.name) {
            // Together with the name, the frame size and scan are filled in from the matching
            // table entry.
            description.signalStandard = name;
            description.width = standard.width;
            description.height = standard.height;
            description.interlaced = standard.interlaced;
            return ToolkitStatus();
        }
    }
    return text.unsupported("signalStandard", name);
}

ToolkitStatus readFrameRate(const DescriptionText& text, const RateName*& rate) {
    std::string name;
    AMT_RETURN_IF_FAILED(text.value(false, "framesPerSecond", name));
    for (const RateName& candidate : kRates) {
        if (name == candidate.name) {
            // rate points into kRates, which lets readUncompressed compare the two texts' rates by
            // pointer.
            rate = &candidate;
            return ToolkitStatus();
        }
    }
    return text.unsupported("framesPerSecond", name);
}

ToolkitStatus readStoredSize(const DescriptionText& text, int width, int height) {
    int storedWidth = 0;
    int storedHeight = 0;
    AMT_RETURN_IF_FAILED(text.count(false, "storedWidth", storedWidth));
    AMT_RETURN_IF_FAILED(text.count(false, "storedHeight", storedHeight));
    // Both counts are required, and both must equal the expected size exactly.
    if (storedWidth != width || storedHeight != height) {
        return text.failure("stored size %dx%d, expected %dx%d", storedWidth, storedHeight, width,
                            height);
    }
    return ToolkitStatus();
}

struct Audio {
    int tracks = 0;
    int bits = 0;
    int rate = 0;
};

ToolkitStatus readAudio(const DescriptionText& text, Audio& audio) {
    AMT_RETURN_IF_FAILED(text.count(false, "audioTracks", audio.tracks));
    AMT_RETURN_IF_FAILED(text.count(false, "audioBits", audio.bits));
    AMT_RETURN_IF_FAILED(text.count(false, "audioBitRate", audio.rate));
    // parseCount accepts no sign, so tracks range from 0 to 16. A file with no audio passes.
    if (audio.tracks > kMaxAudioTracks) {
        return text.failure("%d audio tracks, at most %d", audio.tracks, kMaxAudioTracks);
    }
    if (audio.bits != 16 && audio.bits != 24) {
        return text.failure("audio of %d bits, only 16 or 24", audio.bits);
    }
    if (audio.rate != 48000) {
        return text.failure("audio at %d Hz, only 48000", audio.rate);
    }
    return ToolkitStatus();
}

ToolkitStatus readCompression(const DescriptionText& text, MediaDescription& description) {
    std::string name;
    AMT_RETURN_IF_FAILED(text.value(true, "compressionType", name));
    // The family is everything after the first "::". "A::DVCPRO::50" gives "DVCPRO::50", and a
    // name with no "::" gives an empty family that matches nothing.
    const size_t qualifier = name.find("::");
    const std::string family = qualifier == std::string::npos ? "" : name.substr(qualifier + 2);
    const CompressionFamily* found = nullptr;
    for (const CompressionFamily& candidate : kCompressionFamilies) {
        if (family == candidate.name) {
            found = &candidate;
        }
    }
    if (found == nullptr) {
        return text.unsupported("compressionType", name);
    }
    description.compression = found->compression;
    // Only the 1080 and 720 line standards reach 720. The 576 and 480 line ones are standard
    // definition and go to the DV family.
    const bool highDefinition = description.height >= 720;
    if (found->compression == Compression::DNxHD) {
        if (!highDefinition) {
            return text.failure("DNxHD needs 1080 or 720 lines");
        }
        // Any digit count is accepted as the DNxHD class here, and it is stored unchecked.
        AMT_RETURN_IF_FAILED(text.count(true, "dnxhdMbitsPerSecond", description.dnxhdClass));
        int bits = 0;
        AMT_RETURN_IF_FAILED(text.count(true, "dnxhdComponentBits", bits));
        if (bits != 8 && bits != 10) {
            return text.unsupported("dnxhdComponentBits", std::to_string(bits));
        }
        description.componentBits = bits;
        return ToolkitStatus();
    }
    if (highDefinition) {
        return text.failure("%s needs 625 or 525 lines", family.c_str());
    }
    // The DV family has no class, and its samples are always 8-bit.
    description.dnxhdClass = 0;
    description.componentBits = 8;
    return ToolkitStatus();
}

// "HH:MM:SS:FF"; a ';' before the frames marks drop frame.
ToolkitStatus readTimecode(const DescriptionText& text, bool dropFrame, const RateName& rate,
                           MediaDescription& description) {
    std::string timecode;
    AMT_RETURN_IF_FAILED(text.value(false, "timecode", timecode));
    int fields[4] = {};
    bool wellFormed = timecode.size() == 11 && timecode[2] == ':' && timecode[5] == ':' &&
                      (timecode[8] == ':' || timecode[8] == ';');
    for (int i = 0; wellFormed && i < 4; ++i) {
        // Digit pairs sit at offsets 0, 3, 6 and 9, with separators at 2, 5 and 8. The loop stops
        // at the first non-digit.
        const char high = timecode[size_t(3 * i)];
        const char low = timecode[size_t(3 * i + 1)];
        wellFormed = high >= '0' && high <= '9' && low >= '0' && low <= '9';
        fields[i] = (high - '0') * 10 + (low - '0');
    }
    // At 25 fps "10:00:00:24" passes and "10:00:00:25" is refused. Hours run from 00 to 23.
    if (!wellFormed || fields[0] > 23 || fields[1] > 59 || fields[2] > 59 ||
        fields[3] >= rate.nominal) {
        return text.unsupported("timecode", timecode);
    }
    // Drop frame is set by either the dropFrame element or a ';' separator, and is refused for
    // rates without the 1001 denominator.
    dropFrame = dropFrame || timecode[8] == ';';
    if (dropFrame && rate.rate.denominator != 1001) {
        return text.failure("drop frame timecode at %s frames per second", rate.name);
    }
    // The separator is normalised to match: kAVXTrue with "01:00:00:00" is stored as
    // "01:00:00;00".
    timecode[8] = dropFrame ? ';' : ':';
    description.timecode = timecode;
    return ToolkitStatus();
}

ToolkitStatus readCompressed(const DescriptionText& text, MediaDescription& description,
                             Audio& audio, const RateName*& rate) {
    // The order matters. readCompression needs the height from readSignalStandard, and
    // readTimecode needs the rate found just before it.
    AMT_RETURN_IF_FAILED(readMediaFormat(text, "Compressed"));
    AMT_RETURN_IF_FAILED(readSignalStandard(text, description));
    std::string dropFrame;
    AMT_RETURN_IF_FAILED(text.value(true, "dropFrame", dropFrame));
    if (dropFrame != "kAVXFalse" && dropFrame != "kAVXTrue") {
        return text.unsupported("dropFrame", dropFrame);
    }
    AMT_RETURN_IF_FAILED(readCompression(text, description));
    AMT_RETURN_IF_FAILED(readFrameRate(text, rate));
    AMT_RETURN_IF_FAILED(readTimecode(text, dropFrame == "kAVXTrue", *rate, description));
    // The compressed stored height is one field for interlaced media: 1080 interlaced expects
    // storedHeight 540.
    AMT_RETURN_IF_FAILED(
        readStoredSize(text, description.width,
                       description.interlaced ? description.height / 2 : description.height));
    AMT_RETURN_IF_FAILED(readAudio(text, audio));
    description.hasTapeName = text.has("tapeName");
    if (description.hasTapeName) {
        AMT_RETURN_IF_FAILED(text.value(false, "tapeName", description.tapeName));
    }
    description.frameRate = rate->rate;
    description.audioTracks = audio.tracks;
    description.audioBits = audio.bits;
    description.audioRate = audio.rate;
    return ToolkitStatus();
}

ToolkitStatus readUncompressed(const DescriptionText& text, MediaDescription& description,
                               const Audio& compressedAudio, const RateName* compressedRate) {
    AMT_RETURN_IF_FAILED(readMediaFormat(text, "Uncompressed"));
    // The standard is read into a scratch description so the compressed values are not
    // overwritten. Only the name is compared.
    MediaDescription samples;
    AMT_RETURN_IF_FAILED(readSignalStandard(text, samples));
    if (samples.signalStandard != description.signalStandard) {
        return text.failure("%s differs from %s", samples.signalStandard.c_str(),
                            description.signalStandard.c_str());
    }
    for (const RequiredValue& required : kSampleLayout) {
        std::string value;
        AMT_RETURN_IF_FAILED(text.value(true, required.element, value));
        if (value != required.value) {
            return text.unsupported(required.element, value);
        }
    }
    std::string dataFormat;
    AMT_RETURN_IF_FAILED(text.value(true, "componentDataFormat", dataFormat));
    // CT_UCHAR means 8-bit samples and CT_USHORT_10_6 means 10-bit. These must equal the bits the
    // compressed text chose.
    const int bits = dataFormat == "CT_UCHAR" ? 8 : (dataFormat == "CT_USHORT_10_6" ? 10 : 0);
    if (bits == 0) {
        return text.unsupported("componentDataFormat", dataFormat);
    }
    if (bits != description.componentBits) {
        return text.failure("%d-bit samples for %d-bit media", bits, description.componentBits);
    }
    std::string fieldOrder;
    AMT_RETURN_IF_FAILED(text.value(true, "bufferFieldOrder", fieldOrder));
    // The field order must fit the scan. A merged order for progressive media, or BFO_Progressive
    // for interlaced media, is refused.
    if (description.interlaced && fieldOrder == "BFO_Merged_F1_First") {
        description.fieldOrder = FieldOrder::TopFirst;
    } else if (description.interlaced && fieldOrder == "BFO_Merged_F2_First") {
        description.fieldOrder = FieldOrder::BottomFirst;
    } else if (!description.interlaced && fieldOrder == "BFO_Progressive") {
        description.fieldOrder = FieldOrder::Progressive;
    } else {
        return text.failure("%s for %s", fieldOrder.c_str(), description.signalStandard.c_str());
    }
    std::string geometry;
    AMT_RETURN_IF_FAILED(text.value(true, "rasterGeometry", geometry));
    if (geometry != "RGT_SignalStandard" && geometry != "RGT_ComposerCanonical") {
        return text.unsupported("rasterGeometry", geometry);
    }
    // The canonical geometry means pad lines come before each picture. videoSampleBytes then adds
    // them to every sample.
    description.padded = geometry == "RGT_ComposerCanonical";
    const RateName* rate = nullptr;
    AMT_RETURN_IF_FAILED(readFrameRate(text, rate));
    // Both pointers come from kRates, so pointer equality is name equality. compressedRate is
    // non-null because readCompressed succeeded.
    if (rate != compressedRate) {
        return text.failure("framesPerSecond %s differs from %s", rate->name, compressedRate->name);
    }
    // Unlike the compressed text, the uncompressed stored size is always the full frame.
    AMT_RETURN_IF_FAILED(readStoredSize(text, description.width, description.height));
    Audio audio;
    AMT_RETURN_IF_FAILED(readAudio(text, audio));
    // Only tracks and bits are compared. readAudio already holds both texts to 48000 Hz.
    if (audio.tracks != compressedAudio.tracks || audio.bits != compressedAudio.bits) {
        return text.failure("audio differs from the compressed text");
    }
    return ToolkitStatus();
}

}  // namespace

size_t MediaDescription::videoSampleBytes() const {
    // pictureBytes gives the samples of one picture, and the pad lines are added only when padded.
    return (padded ? video_packing::padBytes(width, height) : 0) +
           video_packing::pictureBytes(width, height, componentBits);
}

ToolkitStatus parseMediaDescriptions(const char* compressed, const char* uncompressed,
                                     MediaDescription& description) {
    // Starts from defaults, so no values survive from an earlier description.
    description = MediaDescription();
    DescriptionText compressedText("compressed");
    DescriptionText uncompressedText("uncompressed");
    // Both texts are loaded before either is read, so an XML error in either one is reported
    // before any value error.
    AMT_RETURN_IF_FAILED(compressedText.load(compressed));
    AMT_RETURN_IF_FAILED(uncompressedText.load(uncompressed));
    Audio audio;
    const RateName* rate = nullptr;
    AMT_RETURN_IF_FAILED(readCompressed(compressedText, description, audio, rate));
    return readUncompressed(uncompressedText, description, audio, rate);
}

}  // namespace amt
