#include "DecodeTool.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoder.h"

namespace KestruneDecode {

namespace {

struct Named {
    const char* name;
    int value;
};

const Named kDebayerModes[] = {
    {"camera", ZariRar::Camera}, {"zok-1", ZariRar::ZOK_1}, {"test-1", ZariRar::TEST_1}};
const Named kEncodings[] = {{"logk", ZariRar::LogK}, {"video", ZariRar::Video}};
const Named kColorSpaces[] = {{"itu709", ZariRar::ITU709}, {"native", ZariRar::CameraNative},
                              {"p3", ZariRar::P3},         {"aces", ZariRar::ACES},
                              {"film", ZariRar::Film},     {"widegamut", ZariRar::WideGamut}};

template <size_t N>
bool lookUp(const Named (&table)[N], const std::string& text, int& value) {
    for (const Named& entry : table) {
        if (text == entry.name) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

bool parseNumber(const char* text, double& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

bool parseCount(const char* text, int& value) {
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > 1024) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// The image's samples as interleaved RGB rows.
void interleavedRow(const ZariRar::RgbImageData& rgb, int row, std::vector<uint16_t>& out) {
    const int width = rgb.width();
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            out[size_t(3) * size_t(x) + size_t(c)] = rgb.channelData(c).pix(row, x);
        }
    }
}

}  // namespace

const char* usage() {
    return "usage: kestrune_decode [options] -o OUTDIR FRAME...\n"
           "  --processing V     processing version 1.0, 3.0 or 4.0 (3.0)\n"
           "  --debayer M        camera, zok-1 or test-1 (zok-1)\n"
           "  --encoding E       logk or video (video)\n"
           "  --color-space S    itu709, native, p3, aces, film or widegamut (itu709)\n"
           "  --downscale F      downscale factor: 0, 1, 1.25, 1.4, 1.5, 2, 3 or 3.75 (1.4)\n"
           "  --from-header      develop each frame with the settings its header records\n"
           "  --threads N        CPU threads (every core)\n"
           "Writes OUTDIR/<frame name without extension>.tif, 16-bit RGB.\n";
}

bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue = argument == "-o" || argument == "--processing" ||
                                argument == "--debayer" || argument == "--encoding" ||
                                argument == "--color-space" || argument == "--downscale" ||
                                argument == "--threads";
        if (takesValue && i + 1 >= argc) {
            error = argument + " needs a value";
            return false;
        }
        const char* value = takesValue ? argv[++i] : nullptr;
        int choice = 0;
        double number = 0.0;
        if (argument == "-o") {
            options.outputFolder = value;
        } else if (argument == "--processing") {
            if (!parseNumber(value, number) ||
                options.settings.setProcessingSettingsVersion(number).isError() ||
                options.settings.getProcessingSettingsVersion() != number) {
                error = std::string("unsupported processing version ") + value;
                return false;
            }
        } else if (argument == "--debayer") {
            if (!lookUp(kDebayerModes, value, choice)) {
                error = std::string("unknown debayer mode ") + value;
                return false;
            }
            options.settings.setDeBayeringMode(static_cast<ZariRar::DeBayeringMode>(choice));
        } else if (argument == "--encoding") {
            if (!lookUp(kEncodings, value, choice)) {
                error = std::string("unknown encoding ") + value;
                return false;
            }
            options.settings.setColorEncoding(static_cast<ZariRar::ColorEncoding>(choice));
        } else if (argument == "--color-space") {
            if (!lookUp(kColorSpaces, value, choice)) {
                error = std::string("unknown colour space ") + value;
                return false;
            }
            options.settings.setColorSpace(static_cast<ZariRar::ColorSpace>(choice));
        } else if (argument == "--downscale") {
            if (!parseNumber(value, number)) {
                error = std::string("invalid downscale factor ") + value;
                return false;
            }
            double factor = 0.0;
            double anamorph = 0.0;
            int crispness = 0;
            options.settings.getDownsamplingSetting(factor, anamorph, crispness);
            options.settings.setDownsamplingSetting(number, anamorph, crispness);
        } else if (argument == "--from-header") {
            options.fromHeader = true;
        } else if (argument == "--threads") {
            if (!parseCount(value, options.threads)) {
                error = std::string("invalid thread count ") + value;
                return false;
            }
        } else if (!argument.empty() && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else {
            options.frames.push_back(argument);
        }
    }
    if (options.outputFolder.empty()) {
        error = "no output folder (-o OUTDIR)";
        return false;
    }
    if (options.frames.empty()) {
        error = "no frames given";
        return false;
    }
    const ZariRar::ErrorValue valid = options.settings.validate();
    if (valid.isError()) {
        error = valid.getMsg();
        return false;
    }
    return true;
}

std::string outputPath(const std::string& folder, const std::string& frame) {
    const size_t slash = frame.find_last_of('/');
    std::string name = slash == std::string::npos ? frame : frame.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + name + ".tif";
}

ZariRar::ErrorValue writeTiff(const std::string& path, const ZariRar::RgbImageData& rgb) {
    const int width = rgb.width();
    const int height = rgb.height();
    if (width <= 0 || height <= 0) {
        return ZariRar::ErrorValue("no image to write");
    }
    // Written beside the target and renamed at the end: no partial TIFF is left.
    const std::string partial = path + ".partial";
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(partial.c_str(), "w");
    if (tiff == nullptr) {
        return ZariRar::ErrorValue("cannot create %s", partial.c_str());
    }
    bool good = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
                TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) == 1 &&
                TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
                TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
    std::vector<uint16_t> row(size_t(3) * size_t(width));
    for (int y = 0; good && y < height; ++y) {
        interleavedRow(rgb, y, row);
        good = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    good = TIFFWriteDirectory(tiff) == 1 && good;
    TIFFClose(tiff);
    if (!good || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return ZariRar::ErrorValue("cannot write %s", path.c_str());
    }
    return ZariRar::ErrorValue();
}

int run(const Options& options, FILE* progress, FILE* errors) {
    ZariRar::ZariRarImageReader reader;
    const unsigned cores = std::thread::hardware_concurrency();
    reader.setNumCpus(options.threads > 0 ? options.threads
                                          : static_cast<int>(cores > 0 ? cores : 1));
    // A failing set-up is reported with each frame that it fails.
    static_cast<void>(reader.setup(options.settings));
    int failures = 0;
    const size_t count = options.frames.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& frame = options.frames[i];
        ZariRar::RgbImageData rgb;
        ZariRar::ErrorValue result;
        if (options.fromHeader) {
            ZariRar::RawImageMetadata metadata;
            result = reader.read(metadata, rgb, frame.c_str());
        } else {
            result = reader.read(rgb, frame.c_str());
        }
        const std::string path = outputPath(options.outputFolder, frame);
        if (!result.isError()) {
            result = writeTiff(path, rgb);
        }
        if (result.isError()) {
            std::fprintf(errors, "%s: %s\n", frame.c_str(), result.getMsg());
            ++failures;
            continue;
        }
        std::fprintf(progress, "[%zu/%zu] %s -> %s (%d x %d)\n", i + 1, count, frame.c_str(),
                     path.c_str(), rgb.width(), rgb.height());
        std::fflush(progress);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace KestruneDecode
