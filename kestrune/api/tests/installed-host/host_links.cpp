// Calls every function that the installed headers declare for a host, so
// that linking this program shows each of them to be there for a host. It is
// built at -O0, where the inline ones are emitted too, so that its object
// names each function it calls; the installed-host test compares those names
// with the headers' declarations. It is linked, never run.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "api/RawImageMetadata.h"
#include "api/RgbImageData.h"
#include "api/ZariRarDecoder.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"
#include "api/ZariRarMemoryAllocator.h"
#include "api/ZariRarVersion.h"
#include "core/BasicLogger.h"
#include "core/Export.h"
#include "core/OxelFileHeaderV3.h"

using namespace ZariRar;

namespace {

// A log output of the host's own.
class HostOutput : public BasicLoggerOutput {
public:
    // Registers under the name "host". Because beginLine is not overridden here, the base class's
    // beginLine stays in use.
    HostOutput() : BasicLoggerOutput("host") {}
    // Sends every piece of text it is given to stderr as it is, with no prefix of its own.
    void write(const char* text) override { fputs(text, stderr); }
};

// The protected members a derived class of the host reaches.
class HostDecoder : public ZariRarImageReader {
public:
    // These public wrappers make initInternalHandler and HandlerDeleter callable from the free
    // function decoders(), so both get linked.
    ErrorValue handler() { return initInternalHandler(); }
    // Builds a HandlerDeleter and applies it to a null pointer, which links the deleter's call
    // operator without any handler to delete.
    void release() { HandlerDeleter()(nullptr); }
};

// Derives from ErrorValue so that fmtString can be called through a member of its own.
class HostError : public ErrorValue {
public:
    // The two numbers count this as parameter 1: out is 2, format is 3 and the variable arguments
    // start at 4. The free function logThrough below has no this, so it gives 2 and 3.
    void formatted(char* out, const char* format, ...) KESTRUNE_PRINTF(3, 4);
};

void HostError::formatted(char* out, const char* format, ...) {
    va_list arguments;
    // The va_list is opened here and closed after fmtString, which takes it in place of the
    // variable arguments. The caller's buffer is ErrorValue::kMessageSize characters long.
    va_start(arguments, format);
    fmtString(out, format, arguments);
    va_end(arguments);
}

void logThrough(BasicLogger& logger, const char* format, ...) KESTRUNE_PRINTF(2, 3);
void logThrough(BasicLogger& logger, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Once a va_list has been handed to a function it cannot be reused. So logV and dispatchV each
    // get a fresh va_copy, each closed with its own va_end, and only the last call,
    // dispatchSourceV, takes the original.
    va_list copy;
    va_copy(copy, arguments);
    logger.logV(LOG_MSG, format, copy);
    va_end(copy);
    va_copy(copy, arguments);
    logger.dispatchV(LOG_MSG, format, copy);
    va_end(copy);
    // The empty string and "host" fill dispatchSourceV's two extra text parameters, so the path
    // that carries a source is linked as well.
    logger.dispatchSourceV(LOG_MSG, "", "host", format, arguments);
    va_end(arguments);
}

void logger() {
    // Makes one call per logger member, levels and outputs included; the values 1 to 6 only
    // satisfy each "%d".
    BasicLogger& logger = *BasicLogger::instance();
    logger.error("%d", 1);
    logger.warning("%d", 2);
    logger.message("%d", 3);
    logger.debug("%d", 4);
    // Levels are switched on and the output registered before the level and output queries below.
    logger.setAllLevels(true);
    static HostOutput output;
    logger.addOutput(&output);
    logger.levelOn(LOG_ERR);
    logger.anyOutputTakes(LOG_ERR);
    logger.lineLength();
    logger.dispatch(LOG_MSG, "%d", 5);
    logThrough(logger, "%d", 6);
    // The static parser takes a number in text form, unlike the instance members above it.
    BasicLogger::parseLineLength("512");
    // Only a call by name links the destructor of the logger, which no host owns.
    logger.BasicLogger::~BasicLogger();

    // The qualified call links the base class's own beginLine, which HostOutput does not override.
    output.BasicLoggerOutput::beginLine("x");
    output.line(LOG_MSG, "x");
    output.setLevel(LOG_MSG, true);
    output.levelOn(LOG_MSG);
    output.name();
}

void errorValues() {
    // Uses every constructor form (default, copy, formatted text, and code with formatted text),
    // then assignment, the getters and both setError forms.
    ErrorValue empty;
    ErrorValue copy(empty);
    ErrorValue text("%s", "x");
    ErrorValue coded(7, "%s", "x");
    copy = text;
    copy.isError();
    copy.getErrorCode();
    copy.getMsg();
    copy.setError("%s", "x");
    copy.setError(7, "%s", "x");
    copy.clearError();
    // The delete of a new expression links heap construction and destruction alongside the stack
    // objects above.
    delete new ErrorValue();
    HostError host;
    // HostError::formatted writes into a buffer of the size ErrorValue declares for a message.
    char out[ErrorValue::kMessageSize];
    host.formatted(out, "%s", "x");
    // The qualified name makes the call go to this class's own what, with no virtual dispatch.
    ErrorValueAllocationError().ErrorValueAllocationError::what();
    ErrorCodes codes;
    codes = ErrorCodes();

    // The version is turned into text by asText, the same way host.cpp prints it.
    const ZariRarVersion version = getZariRarSDKVersion();
    asText(version);
}

void metadata(const char* frame, FILE* file) {
    // Reaches both oxelFileHeader overloads, mutable and const; the casts to void keep the unused
    // results from drawing warnings.
    RawImageMetadata meta;
    RawImageMetadata copy(meta);
    copy = meta;
    static_cast<void>(meta.oxelFileHeader().width);
    static_cast<void>(static_cast<const RawImageMetadata&>(meta).oxelFileHeader().width);
    meta.lookLut();
    meta.lookLutBytes();
    meta.setLookLut(frame, 1);
    static_cast<void>(meta == copy);
    static_cast<void>(meta != copy);
    meta.compareByContentInformation(copy);
    // The header readers take the frame buffer with its kHeaderSize bytes, and the FILE passed in,
    // which main gives as stdin.
    readFileHeaderFromMemory(meta, frame, ZariRarMeta::kHeaderSize);
    readFileHeaderFromFile(meta, file);
    unsigned short lut[ZariRarMeta::kLookLutEntries];
    // The look LUT is unpacked into an array of kLookLutEntries values, the count ZariRarMeta
    // declares for it.
    unpackLookLut(reinterpret_cast<const unsigned char*>(frame), lut);
    isKnownFrameRate(24.0);
    nearestFrameRate(24.0);
}

void images(unsigned short* samples) {
    // A default ChannelData serves as each of the three empty channels in the ChannelData form of
    // map below.
    ChannelData none;
    ChannelData view(samples, 1, 2);
    view.reset();
    view.pix(0, 0);

    RgbImageData image;
    RgbImageData copy(image);
    copy = image;
    image.width();
    image.height();
    image.allocPlanarImage(1, 1, 0);
    image.allocInterleavedImage(1, 1, "RGB", 0);
    // All three map forms are reached: three sample planes, one buffer with a layout string, and
    // three ChannelData.
    image.map(samples, samples, samples, 2, 1, 1, 0);
    image.map(samples, 6, 1, 1, "RGB", 0);
    image.map(none, none, none, 1, 1);
    // The ownership setter and getter are called as a pair, as each setter is with its getter
    // below.
    image.setDataOwnership(false);
    image.getDataOwnership();
    image.channelData(0);
    image.pix(0, 0, 0);
    image.isPlanar();
    image.isInterleavedRGB();
    image.isInterleavedBGR();
    image.isFourSampleRGB();
    image.isFourSampleBGR();
    image.zero();
}

void settings(const RawImageMetadata& meta) {
    ZariRarDecoderSettings s;
    ZariRarDecoderSettings copy(s);
    copy = s;
    static_cast<void>(s == copy);
    static_cast<void>(s != copy);
    // Getters that fill references write into a, b, c, i, j, m and outOfRange, each declared once
    // and shared by all calls.
    double a = 0, b = 0, c = 0;
    int i = 0, j = 0;
    bool outOfRange = false;
    ColorMatrix m;
    s.setColorEncoding(LogK);
    s.getColorEncoding();
    s.setColorEncodingRange(FullRange);
    s.getColorEncodingRange();
    s.setColorSpace(ITU709);
    s.getColorSpace();
    s.getIllumination();
    s.setCameraType(Torva);
    s.getCameraType();
    s.setDeBayeringMode(ZOK_1);
    s.getDeBayeringMode();
    s.setISO(800);
    s.getISO();
    s.setDownscaleSetting(1.4, 1.0, 0.5);
    s.getDownscaleSetting(a, b, c);
    s.setDownsamplingSetting(1.4, 1.0, 50);
    s.getDownsamplingSetting(a, b, i);
    s.setColorBlending(0.0);
    s.getColorBlending();
    s.setBurntInWhiteBalance(1, 1, 1);
    s.getBurntInWhiteBalance(a, b, c);
    s.setWhiteBalance(1, 1, 1, true);
    s.getWhiteBalance(a, b, c);
    s.setAdoptedWhite(Planckian, 5600, 0, true);
    s.getCorrelatedColorTemperature();
    s.getGreenMagentaTint();
    s.setProcessingSettingsVersion(3.0);
    s.getProcessingSettingsVersion();
    s.setProxyMode(false);
    s.getProxyMode();
    s.setProxyFactor(2);
    s.getProxyFactor();
    s.setPrinterLights(0, 0, 0);
    s.getPrinterLights(a, b, c);
    s.setCDLSlope(1, 1, 1);
    s.getCDLSlope(a, b, c);
    s.setCDLOffset(0, 0, 0);
    s.getCDLOffset(a, b, c);
    s.setCDLPower(1, 1, 1);
    s.getCDLPower(a, b, c);
    s.setCDLSaturationParameter(1);
    s.getCDLSaturationParameter();
    s.applyLook(false);
    s.isLookApplied();
    s.applyLookLUT(false);
    s.isLookLUTApplied();
    s.setLookParameterFile("look.xml");
    s.loadLookParameterFile("look.xml");
    s.getLookParameterFile();
    s.getLookLut();
    s.getLookLutDepth();
    s.getLookLutNoOfChannels();
    s.validate();
    // The range, white balance and matrix calculators are reached with fixed arguments; a, b, i,
    // j, outOfRange and m receive their outputs.
    s.getColorTemperatureRange(Torva, a, b);
    s.getIsoRange(Torva, i, j, 3.0);
    s.calcWhiteBalanceGainFactors(a, b, c, 5600, 0);
    s.calcCCT(a, b, outOfRange, 1, 1, 1);
    s.calcColorMatrixV1(m, 5600, Torva, ITU709);
    s.calcLogKMatrixV3(m, 5600);
    s.getColorSpaceMatrixV3(m, ITU709);
    s.setFromFileHeader(meta);
    s.printSettings();

    // printedName is called once for each enumeration used above.
    printedName(LogK);
    printedName(FullRange);
    printedName(ITU709);
    printedName(Planckian);
    printedName(Torva);
    printedName(ZOK_1);
}

// The virtual members are called by name, so that each is linked.
void decoders(const ZariRarDecoderSettings& s, RawImageMetadata& meta, RgbImageData& rgb,
              const void* frame) {
    // The allocator's three members are null; nothing in this function ever runs, so none is
    // called.
    ZariRarMemoryAllocator allocator{nullptr, nullptr, nullptr};
    ZariRarDecoderSettings out;
    int width = 0, height = 0;

    ZariRarDecoder base;
    ZariRarDecoder baseCopy(base);
    baseCopy = base;
    base.ZariRarDecoder::setup(s);
    base.ZariRarDecoder::getSetup(out);
    base.ZariRarDecoder::setNumCpus(1);
    base.ZariRarDecoder::setAllocator(allocator);

    // ZariRarImageDecoder is built both bare and from settings, then copied and assigned, before
    // its reads from a frame in memory.
    ZariRarImageDecoder decoder;
    ZariRarImageDecoder withSettings(s);
    ZariRarImageDecoder decoderCopy(decoder);
    decoderCopy = decoder;
    decoder.ZariRarImageDecoder::setup(s);
    decoder.ZariRarImageDecoder::setNumCpus(1);
    decoder.ZariRarImageDecoder::setAllocator(allocator);
    // The three read forms fill an image, metadata, or both, from a buffer and a byte count.
    decoder.read(rgb, frame, 4096);
    decoder.read(meta, frame, 4096);
    decoder.read(meta, rgb, frame, 4096);
    // getFinalDimensions writes the output size into width and height.
    decoder.getFinalDimensions(2880, 1620, width, height);

    // The reader is the HostDecoder subclass, so that handler and release can be reached;
    // readerCopy is a plain ZariRarImageReader built from it.
    HostDecoder reader;
    ZariRarImageReader readerCopy(reader);
    readerCopy = reader;
    reader.ZariRarImageReader::setup(s);
    // The file-reading forms take a path in place of a buffer and a length.
    reader.read(rgb, "frame.oxel");
    reader.read(meta, "frame.oxel");
    reader.read(meta, rgb, "frame.oxel");
    reader.handler();
    reader.release();
}

}  // namespace

int main(int argc, char**) {
    // Never true: the program only has to link.
    if (argc > 1000) {
        // Static, and sized as a file header followed by one look LUT block, so that metadata()
        // and decoders() share one buffer.
        static char frame[ZariRarMeta::kHeaderSize + ZariRarMeta::kLookLutBlockSize];
        unsigned short samples[6] = {};
        RawImageMetadata meta;
        RgbImageData rgb;
        ZariRarDecoderSettings s;
        // Calling each group here keeps every function above in use.
        logger();
        errorValues();
        metadata(frame, stdin);
        images(samples);
        settings(meta);
        decoders(s, meta, rgb, frame);
    }
    return 0;
}
