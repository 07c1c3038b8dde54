/*
 * Decodes frames into RGB images. ZariRarDecoder keeps the settings and a CPU count.
 * ZariRarImageDecoder adds an image handler, built on first need and parameterised with those
 * settings, and decodes a frame held in memory. It reads the header, locates the samples, unpacks
 * or copies them into the handler's buffer, processes them and copies the output into the caller's
 * record. ZariRarImageReader does the same for a file: it opens a regular file, may read the
 * header from it, then reads the whole file into memory and hands it to the image decoder. Most
 * public calls run inside guarded.
 */
#include "api/ZariRarDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "SarthIP/img.h"
#include "api/DownscaledSize.h"
#include "api/ErrorConversion.h"
#include "api/FrameSamples.h"
#include "api/ImageHandlerResources.h"
#include "api/OxelInternalImageHandler.h"
#include "api/Unpacker.h"
#include "core/RegularFile.h"
#include "core/StringList.h"
#include "framework/SharedThreadPoolRegistry.h"

namespace ZariRar {

using ZariRarPrivate::guarded;

namespace {

// Memory input shorter than this is refused before its header is read.
constexpr uint64_t kHeaderBytes = 4096;

const char* const kTooSmall = "Input file is too small, please check your input data!";

struct HeapBlock {
    void operator()(void* block) const { std::free(block); }
};
using FileBuffer = std::unique_ptr<char, HeapBlock>;

// The whole of an open file in one read, into a block of the C heap.
ErrorValue readWholeFile(FILE* file, const std::string& name, uint64_t size, FileBuffer& buffer) {
    // A size of zero is refused before anything is allocated.
    if (size == 0) {
        return ErrorValue("Error reading image data in file %s: it is empty", name.c_str());
    }
    // The size must fit in size_t before it is cast for malloc and fread; this matters where
    // size_t is 32 bits and a file exceeds 4 GiB.
    if (size > SIZE_MAX - 1) {
        return ErrorValue("Error allocating %llu bytes of memory",
                          static_cast<unsigned long long>(size));
    }
    buffer.reset(static_cast<char*>(std::malloc(static_cast<size_t>(size))));
    if (!buffer) {
        return ErrorValue("Error allocating %llu bytes of memory",
                          static_cast<unsigned long long>(size));
    }
    // The stream is rewound because a header may already have been read through it, which leaves
    // its position past the start.
    std::rewind(file);
    // Asking for one item of the full size means fread gives 1 for a complete read and 0 for any
    // short read or error. A file that shrank after it was measured therefore fails here, and the
    // block stays with buffer, which frees it.
    const size_t items = std::fread(buffer.get(), static_cast<size_t>(size), 1, file);
    if (items < 1) {
        return ErrorValue("Error reading image data in file %s (read result = %d)", name.c_str(),
                          static_cast<int>(items));
    }
    return ErrorValue();
}

// A frame file opened for a file form, read through a stream.
struct FrameFile {
    RegularFile file;
    FILE* stream = nullptr;

    // The image form looks at the file's size before it opens it, so a
    // missing file is a size failure there.
    ErrorValue open(const std::string& name, bool sizeFirst) {
        // Every outcome other than Opened returns from the switch, so only an opened file reaches
        // the stream fetch.
        switch (file.open(name)) {
            case RegularFile::Opening::Opened:
                break;
            case RegularFile::Opening::NoStatus:
                // NoStatus means the file's status could not be taken. The form that measures
                // first reports it as a size failure, and the other form reports it as an open
                // failure.
                return sizeFirst ? ErrorValue("Error determining file size for file %s: %s",
                                              name.c_str(), std::strerror(file.error()))
                                 : ErrorValue("Failed to open file %s: %s", name.c_str(),
                                              std::strerror(file.error()));
            case RegularFile::Opening::NotOpened:
                return ErrorValue("Failed to open file %s: %s", name.c_str(),
                                  std::strerror(file.error()));
            case RegularFile::Opening::NotRegular:
                return ErrorValue("Failed to open file %s: %s", name.c_str(),
                                  file.refusal().c_str());
        }
        stream = file.stream();
        return stream != nullptr ? ErrorValue()
                                 : ErrorValue("Failed to open file %s: %s", name.c_str(),
                                              std::strerror(file.error()));
    }

    // Opens the file and reads its header; a failed header read is worded
    // "<form>: Error reading meta data from file NAME<gap>(reason)".
    ErrorValue openWithHeader(const std::string& name, const char* form, const char* gap,
                              RawImageMetadata& metadata) {
        ErrorValue result = open(name, false);
        if (result.isError()) {
            return result;
        }
        // An empty file is reported before the header reader sees it, for example "Only reading
        // Metadata: Error reading meta data from file a.raw (it is empty)".
        if (file.size() == 0) {
            return ErrorValue("%s: Error reading meta data from file %s%s(it is empty)", form,
                              name.c_str(), gap);
        }
        result = readFileHeaderFromFile(metadata, stream);
        if (result.isError()) {
            return ErrorValue("%s: Error reading meta data from file %s%s(%s)", form, name.c_str(),
                              gap, result.getMsg());
        }
        return ErrorValue();
    }
};

// Steps the frame's samples through the graph into the caller's record.
ErrorValue developFrame(ZariRarPrivate::OxelInternalImageHandler& handler,
                        const ZariRarPrivate::FrameSamples& frame, const void* data,
                        uint16_t* samples, RgbImageData& rgb) {
    // frame.start is the offset of the samples within the whole file's bytes, so data must be the
    // full file and not the samples alone.
    const auto* start = static_cast<const unsigned char*>(data) + frame.start;
    const auto width = static_cast<int32_t>(frame.width);
    const auto height = static_cast<int32_t>(frame.height);
    ErrorValue result;
    // Packed 12-bit samples are widened by the handler's unpacker, possibly on several threads.
    // Any other type is copied as is, frame.bytes bytes, into the buffer requested from
    // sampleBuffer.
    if (frame.dataType == ZariRarPrivate::kPacked12Bit) {
        result =
            ZariRarPrivate::unpackRawSamples(handler.unpacker(), start, samples, width, height);
        if (result.isError()) {
            return result;
        }
    } else {
        std::memcpy(samples, start, static_cast<size_t>(frame.bytes));
    }
    result = handler.setImageInput(samples, width, height);
    if (result.isError()) {
        return result;
    }
    Brovik::img<unsigned short>& image = handler.outputView();
    result = handler.process(image);
    // The output is copied only when processing succeeded, and the output view is cleared in
    // either case so it keeps no pixels of this frame.
    if (!result.isError()) {
        result = handler.copyOutput(image, rgb);
    }
    image.clear();
    return result;
}

// The graph keeps nothing of a frame that failed or threw.
struct FailedFrameRelease {
    ZariRarPrivate::OxelInternalImageHandler& handler;
    bool developed = false;
    // The destructor runs both on an early return and while an exception leaves developFrame, so
    // both paths release the input, while a developed frame keeps it.
    ~FailedFrameRelease() {
        if (!developed) {
            handler.releaseImageInput();
        }
    }
};

}  // namespace

// ---- ZariRarDecoder ------------------------------------------------------

ZariRarDecoder::ZariRarDecoder() : numCpus(1) {}

// Copies carry only the settings and the CPU count, so a derived decoder's handler is never shared
// between copies.
ZariRarDecoder::ZariRarDecoder(const ZariRarDecoder& other)
    : settings(other.settings), numCpus(other.numCpus) {}

ZariRarDecoder& ZariRarDecoder::operator=(const ZariRarDecoder& other) {
    if (this != &other) {
        settings = other.settings;
        numCpus = other.numCpus;
    }
    return *this;
}

ZariRarDecoder::~ZariRarDecoder() = default;

ErrorValue ZariRarDecoder::setup(const ZariRarDecoderSettings& s) {
    return guarded([&] {
        // The settings are stored before they are validated, so invalid settings stay stored and
        // later reads fail on them.
        settings = s;
        return settings.validate();
    });
}

ErrorValue ZariRarDecoder::getSetup(ZariRarDecoderSettings& s) {
    return guarded([&] {
        s = settings;
        // The stored settings are handed out even when invalid, and their validation result is
        // returned with them.
        return settings.validate();
    });
}

void ZariRarDecoder::setNumCpus(int count) {
    if (count > 0) {
        numCpus = count;
    }
}

// The base decoder has no allocator to pass on, so it accepts any.
ErrorValue ZariRarDecoder::setAllocator(const ZariRarMemoryAllocator&) {
    return ErrorValue();
}

// ---- ZariRarImageDecoder -------------------------------------------------

void ZariRarImageDecoder::HandlerDeleter::operator()(
    ZariRarPrivate::OxelInternalImageHandler* doomed) const {
    delete doomed;
    // The handler took this user of the registry when it was built.
    SharedThreadPoolRegistry::removeUser();
}

ZariRarImageDecoder::ZariRarImageDecoder() = default;

ZariRarImageDecoder::ZariRarImageDecoder(const ZariRarDecoderSettings& s) {
    // The set-up result is discarded. If set-up failed, the handler is not parameterised with
    // these settings, so the first read sets up again and returns the failure.
    static_cast<void>(ZariRarImageDecoder::setup(s));
}

ZariRarImageDecoder::ZariRarImageDecoder(const ZariRarImageDecoder& other)
    : ZariRarDecoder(other) {}

ZariRarImageDecoder& ZariRarImageDecoder::operator=(const ZariRarImageDecoder& other) {
    if (this != &other) {
        ZariRarDecoder::operator=(other);
        // The handler was made for this decoder's old settings; a new one
        // comes with the next operation that needs it.
        handler.reset();
    }
    return *this;
}

ZariRarImageDecoder::~ZariRarImageDecoder() = default;

ErrorValue ZariRarImageDecoder::initInternalHandler() {
    return guarded([&] {
        if (!handler) {
            // A handler that cannot be built leaves none; one whose init
            // fails stays and reports why at every parameterise.
            handler.reset(new ZariRarPrivate::OxelInternalImageHandler(
                ZariRarPrivate::imageHandlerResources()));
            handler->init();
        }
        return ErrorValue();
    });
}

ErrorValue ZariRarImageDecoder::setup(const ZariRarDecoderSettings& s) {
    return guarded([&] {
        // Only settings the handler was parameterised with successfully count as set up.
        if (handler && handler->isParameterisedWith(s) && s == settings) {
            return ErrorValue();
        }
        ErrorValue result = ZariRarDecoder::setup(s);
        if (result.isError()) {
            return result;
        }
        result = initInternalHandler();
        if (result.isError()) {
            return result;
        }
        handler->setThreading(numCpus);
        return handler->parameterise(s);
    });
}

void ZariRarImageDecoder::setNumCpus(int count) {
    // setNumCpus has no result; on a failure the unpacker keeps what it had.
    static_cast<void>(guarded([&] {
        // numCpus changes before the handler is built, so a handler built here and every later
        // setup use the new count. A non-positive count leaves numCpus as it was.
        if (count > 0) {
            numCpus = count;
        }
        const ErrorValue result = initInternalHandler();
        if (!result.isError()) {
            handler->setThreading(count);
        }
        return result;
    }));
}

ErrorValue ZariRarImageDecoder::setAllocator(const ZariRarMemoryAllocator& allocator) {
    return guarded([&] {
        const ErrorValue result = initInternalHandler();
        if (result.isError()) {
            return result;
        }
        return handler->setAllocator(allocator);
    });
}

ErrorValue ZariRarImageDecoder::read(RgbImageData& rgb, const void* data, uint64_t size) {
    return guarded([&] {
        // Unlike the metadata-only read, this one checks the settings before the input size.
        ErrorValue result = settings.validate();
        if (result.isError()) {
            return result;
        }
        if (size < kHeaderBytes || data == nullptr) {
            return ErrorValue("%s", kTooSmall);
        }
        RawImageMetadata metadata;
        result = readFileHeaderFromMemory(metadata, static_cast<const char*>(data),
                                          static_cast<size_t>(size));
        if (result.isError()) {
            return result;
        }
        // A handler that was never set up, or whose set-up failed, is set up now.
        if (!handler || !handler->isParameterisedWith(settings)) {
            // This passes the stored settings themselves. In a ZariRarImageReader, its setup sees
            // them by address and so does not take them as the caller's.
            result = setup(settings);
            if (result.isError()) {
                return result;
            }
        }
        ZariRarPrivate::FrameSamples frame;
        result = ZariRarPrivate::locateFrameSamples(metadata.oxelFileHeader(), size, frame);
        if (result.isError()) {
            return result;
        }
        uint16_t* samples = nullptr;
        result = handler->sampleBuffer(frame.sampleCount(), samples);
        if (result.isError()) {
            return result;
        }
        // release is armed before developFrame and disarmed only on success, so a failure or an
        // exception releases the handler's input.
        FailedFrameRelease release{*handler};
        result = developFrame(*handler, frame, data, samples, rgb);
        release.developed = !result.isError();
        return result;
    });
}

ErrorValue ZariRarImageDecoder::read(RawImageMetadata& metadata, const void* data, uint64_t size) {
    return guarded([&] {
        if (size < kHeaderBytes || data == nullptr) {
            return ErrorValue("%s", kTooSmall);
        }
        return readFileHeaderFromMemory(metadata, static_cast<const char*>(data),
                                        static_cast<size_t>(size));
    });
}

// The header is read into the caller's metadata here and once more inside the image read, which
// keeps its own copy.
ErrorValue ZariRarImageDecoder::read(RawImageMetadata& metadata, RgbImageData& rgb,
                                     const void* data, uint64_t size) {
    return guarded([&] {
        if (size < kHeaderBytes || data == nullptr) {
            return ErrorValue("%s", kTooSmall);
        }
        ErrorValue result = settings.validate();
        if (result.isError()) {
            return result;
        }
        result = readFileHeaderFromMemory(metadata, static_cast<const char*>(data),
                                          static_cast<size_t>(size));
        if (result.isError()) {
            return result;
        }
        return read(rgb, data, size);
    });
}

// In proxy mode the sizes are first divided by integer division; for example, 4096 by 2160 with
// proxy 2 gives 2048 by 1080. downscaledSize then applies the factor and anamorph, and sharpness
// is fetched but not used here. The 64-bit results are narrowed to int.
ErrorValue ZariRarImageDecoder::getFinalDimensions(int width, int height, int& outWidth,
                                                   int& outHeight) {
    return guarded([&] {
        double factor = 0.0;
        double anamorph = 0.0;
        double sharpness = 0.0;
        settings.getDownscaleSetting(factor, anamorph, sharpness);
        if (settings.getProxyMode()) {
            const int proxy = settings.getProxyFactor();
            if (proxy <= 0) {
                return ErrorValue("getFinalDimensions: Invalid proxy factor %d", proxy);
            }
            width /= proxy;
            height /= proxy;
        }
        int64_t resultWidth = 0;
        int64_t resultHeight = 0;
        if (!ZariRarPrivate::downscaledSize(factor, anamorph, width, height, resultWidth,
                                            resultHeight)) {
            return ErrorValue("getFinalDimensions: Unknown factor %f", factor);
        }
        outWidth = static_cast<int>(resultWidth);
        outHeight = static_cast<int>(resultHeight);
        return ErrorValue();
    });
}

// ---- ZariRarImageReader --------------------------------------------------

ZariRarImageReader::ZariRarImageReader() = default;
ZariRarImageReader::ZariRarImageReader(const ZariRarImageReader& other)
    : ZariRarImageDecoder(other), callerSettings(other.callerSettings) {}
ZariRarImageReader& ZariRarImageReader::operator=(const ZariRarImageReader& other) {
    if (this != &other) {
        ZariRarImageDecoder::operator=(other);
        callerSettings = other.callerSettings;
    }
    return *this;
}
ZariRarImageReader::~ZariRarImageReader() = default;

ErrorValue ZariRarImageReader::setup(const ZariRarDecoderSettings& s) {
    // The decoder's read calls setup with the stored settings themselves, so those are kept apart
    // from what the caller asked for.
    return guarded([&] {
        // read sets up again with the stored settings themselves when the
        // handler is not set up; those may hold a frame's header.
        if (&s != &settings) {
            callerSettings = s;
        }
        return ZariRarImageDecoder::setup(s);
    });
}

namespace {

// The end of a file read: the whole file into memory, the image decoder (never
// a derived one) set up with `settings`, the frame decoded.
ErrorValue decodeWholeFile(ZariRarImageDecoder& decoder, FILE* file, const std::string& name,
                           uint64_t size, const ZariRarDecoderSettings& settings,
                           RgbImageData& rgb) {
    // FileBuffer frees the heap block when this returns, after the decoder's read is done with it.
    FileBuffer buffer;
    ErrorValue result = readWholeFile(file, name, size, buffer);
    if (result.isError()) {
        return result;
    }
    // The qualified calls skip ZariRarImageReader's overrides, so setting up with header-derived
    // settings leaves callerSettings alone, though the stored settings take them.
    result = decoder.ZariRarImageDecoder::setup(settings);
    if (result.isError()) {
        return result;
    }
    return decoder.ZariRarImageDecoder::read(rgb, buffer.get(), size);
}

}  // namespace

ErrorValue ZariRarImageReader::read(RgbImageData& rgb, const char* fileName) {
    return guarded([&] {
        // A null name is treated as an empty one, which then fails to open with the usual message.
        const std::string name = convertCygwinPath(fileName != nullptr ? fileName : "");
        FrameFile frame;
        const ErrorValue result = frame.open(name, true);
        if (result.isError()) {
            return result;
        }
        // This form reads no header itself; the image decoder reads it from the memory copy and
        // decodes with the stored settings.
        return decodeWholeFile(*this, frame.stream, name, frame.file.size(), settings, rgb);
    });
}

ErrorValue ZariRarImageReader::read(RawImageMetadata& metadata, const char* fileName) {
    return guarded([&] {
        const std::string name = convertCygwinPath(fileName != nullptr ? fileName : "");
        FrameFile frame;
        return frame.openWithHeader(name, "Only reading Metadata", " ", metadata);
    });
}

ErrorValue ZariRarImageReader::read(RawImageMetadata& metadata, RgbImageData& rgb,
                                    const char* fileName) {
    return guarded([&] {
        const std::string name = convertCygwinPath(fileName != nullptr ? fileName : "");
        FrameFile frame;
        ErrorValue result =
            frame.openWithHeader(name, "Reading both image and Metadata", ": ", metadata);
        if (result.isError()) {
            return result;
        }
        // Every frame starts from the caller's settings, never from what an
        // earlier frame's header put into the stored ones.
        ZariRarDecoderSettings fromHeader(callerSettings);
        result = fromHeader.setFromFileHeader(metadata);
        if (result.isError()) {
            return result;
        }
        return decodeWholeFile(*this, frame.stream, name, frame.file.size(), fromHeader, rgb);
    });
}

}  // namespace ZariRar
