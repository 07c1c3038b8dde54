/*
 * Turns the kestrune_decode command line into an Options value and then into the settings each
 * frame develops with. parseArguments walks argv once, handing each option and its value to
 * applyOption, which maps names through the tables or number parsers onto the ZariRar settings.
 * After the loop, the debayer mode follows the processing version unless --debayer was given, and
 * checkTogether rejects what is only wrong as a whole, ending with the settings' own validate.
 * frameSettings later starts each frame from those settings and, under --from-header, overlays the
 * frame's header while keeping the chosen downscale factor and the debayer rule.
 */
#include "DecodeOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace KestruneDecode {

namespace {

// A value of an option; one with a refusal is known but never develops.
struct Named {
    const char* name;
    int value;
    // Non-null means the name is known but refused with this text, rather than reported as
    // unknown.
    const char* refusal;
};

const Named kDebayerModes[] = {
    {"camera", ZariRar::Camera, nullptr},
    {"zok-1", ZariRar::ZOK_1, nullptr},
    {"test-1", ZariRar::TEST_1,
     "the decoder has no debayer method for it in any processing version"}};
const Named kEncodings[] = {{"logk", ZariRar::LogK, nullptr}, {"video", ZariRar::Video, nullptr}};
const Named kColorSpaces[] = {
    {"itu709", ZariRar::ITU709, nullptr}, {"native", ZariRar::CameraNative, nullptr},
    {"p3", ZariRar::P3, nullptr},         {"aces", ZariRar::ACES, "the decoder has no ACES output"},
    {"film", ZariRar::Film, nullptr},     {"widegamut", ZariRar::WideGamut, nullptr}};

// The processing versions below this one develop only with the camera's debayering.
constexpr double kFirstVersionWithZok = 3.0;

// Scans the table for an exact, case-sensitive match and leaves `value` untouched on failure. For
// example, "test-1" gives "--debayer test-1: the decoder has no debayer method…", while "TEST-1"
// gives "unknown debayer mode TEST-1".
template <size_t N>
bool lookUp(const Named (&table)[N], const std::string& option, const std::string& text,
            const char* what, int& value, std::string& error) {
    for (const Named& entry : table) {
        if (text == entry.name) {
            if (entry.refusal != nullptr) {
                error = option + " " + text + ": " + entry.refusal;
                return false;
            }
            value = entry.value;
            return true;
        }
    }
    error = std::string("unknown ") + what + " " + text;
    return false;
}

bool parseNumber(const char* text, double& value) {
    // errno is cleared first because strtod only sets it on failure, such as overflow.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be consumed: "1.4x" fails because end stops at 'x', and "" fails because
    // end equals text.
    return errno == 0 && end != text && *end == '\0';
}

bool parseCount(const char* text, int& value) {
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // Also rejects "0", so the 0 in Options that means every core is reached only by omitting
    // --threads.
    if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > 1024) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Must name exactly the options whose applyOption branch reads `value`; every other option gets
// nullptr.
bool takesValue(const std::string& argument) {
    return argument == "-o" || argument == "--processing" || argument == "--debayer" ||
           argument == "--encoding" || argument == "--color-space" || argument == "--downscale" ||
           argument == "--threads";
}

void setDownscaleFactor(ZariRar::ZariRarDecoderSettings& settings, double factor) {
    double oldFactor = 0.0;
    double anamorph = 0.0;
    int crispness = 0;
    // Reads first so that anamorph and crispness keep their current values and only the factor
    // changes.
    settings.getDownsamplingSetting(oldFactor, anamorph, crispness);
    settings.setDownsamplingSetting(factor, anamorph, crispness);
}

double downscaleFactor(const ZariRar::ZariRarDecoderSettings& settings) {
    double factor = 0.0;
    double anamorph = 0.0;
    int crispness = 0;
    settings.getDownsamplingSetting(factor, anamorph, crispness);
    return factor;
}

// A factor the decoder refuses, judged by the settings' own rules (which know
// the switch that admits 0).
bool downscaleAllowed(double factor, std::string& reason) {
    // A fresh default probe judges the factor on its own, apart from whatever other options were
    // given.
    ZariRar::ZariRarDecoderSettings probe;
    setDownscaleFactor(probe, factor);
    const ZariRar::ErrorValue valid = probe.validate();
    reason = valid.isError() ? valid.getMsg() : "";
    return !valid.isError();
}

void followProcessingVersion(ZariRar::ZariRarDecoderSettings& settings) {
    // For example, version 1.0 gives Camera, and 3.0 or 4.0 gives ZOK_1.
    settings.setDeBayeringMode(settings.getProcessingSettingsVersion() < kFirstVersionWithZok
                                   ? ZariRar::Camera
                                   : ZariRar::ZOK_1);
}

// One option and its value into `options`; false with the reason otherwise.
bool applyOption(const std::string& option, const char* value, Options& options,
                 std::string& error) {
    ZariRar::ZariRarDecoderSettings& settings = options.settings;
    int choice = 0;
    double number = 0.0;
    if (option == "-o") {
        options.outputFolder = value;
    } else if (option == "--processing") {
        // The read-back also refuses a number the setter did not store exactly as given, even when
        // it reported no error.
        if (!parseNumber(value, number) ||
            settings.setProcessingSettingsVersion(number).isError() ||
            settings.getProcessingSettingsVersion() != number) {
            error = option + " " + value + ": the decoder has processing versions 1.0, 3.0 and 4.0";
            return false;
        }
    } else if (option == "--debayer") {
        if (!lookUp(kDebayerModes, option, value, "debayer mode", choice, error)) {
            return false;
        }
        settings.setDeBayeringMode(static_cast<ZariRar::DeBayeringMode>(choice));
        options.debayerGiven = true;
    } else if (option == "--encoding") {
        if (!lookUp(kEncodings, option, value, "encoding", choice, error)) {
            return false;
        }
        settings.setColorEncoding(static_cast<ZariRar::ColorEncoding>(choice));
    } else if (option == "--color-space") {
        if (!lookUp(kColorSpaces, option, value, "colour space", choice, error)) {
            return false;
        }
        settings.setColorSpace(static_cast<ZariRar::ColorSpace>(choice));
    } else if (option == "--downscale") {
        std::string reason;
        // Text that is not a number gets its own message before the probe judges the value.
        if (!parseNumber(value, number)) {
            error = std::string("invalid downscale factor ") + value;
            return false;
        }
        if (!downscaleAllowed(number, reason)) {
            error = option + " " + value + ": " + reason;
            return false;
        }
        setDownscaleFactor(settings, number);
    } else if (option == "--from-header") {
        options.fromHeader = true;
    } else if (option == "--threads") {
        // parseCount writes only on success, so a failure leaves the thread count as it was.
        if (!parseCount(value, options.threads)) {
            error = std::string("invalid thread count ") + value;
            return false;
        }
    } else {
        // "-x" lands here, and so does "--processing=3.0", because values are only taken as the
        // next argument.
        error = "unknown option " + option;
        return false;
    }
    return true;
}

// What holds only for the options as a whole.
bool checkTogether(const Options& options, bool processingGiven, std::string& error) {
    // The checks run in order, and the first failure decides the message.
    const ZariRar::ZariRarDecoderSettings& settings = options.settings;
    if (options.outputFolder.empty()) {
        error = "no output folder (-o OUTDIR)";
        return false;
    }
    if (options.frames.empty()) {
        error = "no frames given";
        return false;
    }
    // processingGiven is tracked separately because the settings hold a version whether or not one
    // was given.
    if (processingGiven && options.fromHeader) {
        error =
            "--processing cannot be used with --from-header: each frame's header records its "
            "processing version";
        return false;
    }
    const double version = settings.getProcessingSettingsVersion();
    // Without debayerGiven, followProcessingVersion has already picked Camera. The only non-camera
    // mode lookUp lets through is zok-1, so the text names it; for example, "--processing 1.0
    // --debayer zok-1" reports version 1.0.
    if (options.debayerGiven && version < kFirstVersionWithZok &&
        settings.getDeBayeringMode() != ZariRar::Camera) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "--debayer zok-1: processing version %.1f develops only with camera",
                      version);
        error = text;
        return false;
    }
    // Whatever is left, such as a colour space that does not fit the encoding, is judged by the
    // settings' own rules.
    const ZariRar::ErrorValue valid = settings.validate();
    if (valid.isError()) {
        error = std::string("the options do not fit together: ") + valid.getMsg();
        return false;
    }
    return true;
}

}  // namespace

const char* usage() {
    return "usage: kestrune_decode [options] -o OUTDIR [--] FRAME...\n"
           "       kestrune_decode -h | --help | --version\n"
           "  --processing V     processing version 1.0, 3.0 or 4.0 (3.0)\n"
           "  --debayer M        camera or zok-1 (zok-1; camera below processing version 3.0)\n"
           "  --encoding E       logk or video (video)\n"
           "  --color-space S    itu709 or p3 with video; native, widegamut or film with logk\n"
           "                     (widegamut and film from processing version 3.0) (itu709)\n"
           "  --downscale F      downscale factor: 1, 1.25, 1.4, 1.5, 2, 3 or 3.75 (1.4)\n"
           "  --from-header      develop each frame with the settings its header records;\n"
           "                     --downscale, --debayer and --threads still apply\n"
           "  --threads N        CPU threads, 1 to 1024 (every core)\n"
           "  -h, --help         print this text\n"
           "  --version          print the library's version\n"
           "  --                 end of the options: every argument after it is a frame,\n"
           "                     one whose name starts with '-' too\n"
           "Writes OUTDIR/<frame name without extension>.tif, 16-bit RGB, replacing a file of\n"
           "that name unless it is one of the frames. Exit status: 0 every frame decoded,\n"
           "1 a frame failed, 2 the arguments cannot be used.\n";
}

// -h, --help and --version return at once, before checkTogether, so they need no -o or frames, and
// any arguments after them go unread.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error) {
    bool processingGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // After "--" every argument is a frame, "-plain.oxel" too.
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            options.frames.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            options.request = Request::Usage;
            return true;
        }
        if (argument == "--version") {
            options.request = Request::Version;
            return true;
        }
        // For example, "kestrune_decode -o" fails with "-o needs a value". A following argument
        // that starts with '-' is still taken as the value.
        if (takesValue(argument) && i + 1 >= argc) {
            error = argument + " needs a value";
            return false;
        }
        const char* value = takesValue(argument) ? argv[++i] : nullptr;
        if (!applyOption(argument, value, options, error)) {
            return false;
        }
        processingGiven = processingGiven || argument == "--processing";
    }
    // Running this after the loop makes the order of --processing and --debayer on the command
    // line irrelevant.
    if (!options.debayerGiven) {
        followProcessingVersion(options.settings);
    }
    return checkTogether(options, processingGiven, error);
}

ZariRar::ErrorValue frameSettings(const Options& options, const ZariRar::RawImageMetadata& metadata,
                                  ZariRar::ZariRarDecoderSettings& settings) {
    // Every call starts from the command line's settings, so nothing carries over from one frame
    // to the next.
    settings = options.settings;
    if (!options.fromHeader) {
        return ZariRar::ErrorValue();
    }
    const ZariRar::ErrorValue result = settings.setFromFileHeader(metadata);
    if (result.isError()) {
        return result;
    }
    // The header records no downscale factor: the option's stands.
    setDownscaleFactor(settings, downscaleFactor(options.settings));
    if (!options.debayerGiven) {
        // The header may record a processing version other than the command line's, so the debayer
        // mode is derived again from it.
        followProcessingVersion(settings);
    }
    return ZariRar::ErrorValue();
}

}  // namespace KestruneDecode
