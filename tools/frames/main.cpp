// kestrune_frame_writer: writes synthetic raw frames (see usage()).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrameWriter.h"

namespace {

using namespace KestruneFrames;

// Prints the option summary to standard error; main calls it for -h (exit 0) and ahead of most
// refusals. Each default in parentheses is the value FrameSpec and HeaderFields already hold, so
// an option left out needs no assignment.
void usage() {
    fputs(
        "usage: kestrune_frame_writer [options] -o FILE\n"
        "       kestrune_frame_writer [options] -- FILE\n"
        "  --width N, --height N      frame size (96 x 72)\n"
        "  --scene S                  flat, bars, zoneplate or edge (bars)\n"
        "  --level N                  level of the flat scene, 0-4095 (1024)\n"
        "  --bits 12|16               packed 12-bit or 16-bit samples (12)\n"
        "  --layout L                 A (no look LUT), B (LUT before the samples),\n"
        "                             C (LUT after them) or legacy (A)\n"
        "  --count N                  N frames FILE_000000 ... with running timecode (1)\n"
        "  --rate FPS                 frame rate (24)\n"
        "  --frame-count N            timecode of the first frame as a frame count (0)\n"
        "  --processing N             processing version 1, 3 or 4 (3)\n"
        "  --kelvin N, --tint X       colour temperature and tint (5600, 0)\n"
        "  --wb R,G,B, --burnt-in 0|1 white-balance gains and whether they are applied\n"
        "  --iso N, --sharpness N     exposure index and crispness (200, 100)\n"
        "  --color-mode N             recorded colour mode 0-5 (0)\n"
        "  --aspect X                 pixel aspect (1.0)\n"
        "  --camera torva|q51         camera kind (torva)\n"
        "  --look NAME                recorded look name (none)\n"
        "  --look-lut FILE            look LUT from a LUT file (identity)\n"
        "  --set OFFSET=VALUE         write a 32-bit word into the frame (repeatable)\n"
        "  --size-change N            add (N > 0) or cut (N < 0) bytes at the end\n"
        "  --                         end of the options: the argument after it is the\n"
        "                             output file, one whose name starts with '-' too\n",
        stderr);
}

// Base 0 takes decimal, "0x" hex and leading-zero octal, so "28" and "0x1C" both give 28. The text
// must be non-empty and wholly used, and errno catches ERANGE. A text starting with '-' is
// refused, because strtoull would turn "-1" into the largest value instead of failing.
bool parseUnsigned(const char* text, uint64_t& value) {
    // strtoull sets errno only on failure, so a value left over from an earlier call would
    // otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    value = strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

// The same checks as parseUnsigned, but signed, so "-0x10" gives -16; --size-change uses it, where
// a negative count cuts bytes.
bool parseSigned(const char* text, int64_t& value) {
    errno = 0;
    char* end = nullptr;
    value = strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

// Accepts anything strtod does; of the callers, only --rate adds a range check.
bool parseDouble(const char* text, double& value) {
    errno = 0;
    char* end = nullptr;
    value = strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

// Parses through parseUnsigned, then refuses what 32 bits cannot hold: "4294967295" passes and
// "0x100000000" fails; `value` changes only on success.
bool parseWord(const char* text, uint32_t& value) {
    uint64_t wide = 0;
    if (!parseUnsigned(text, wide) || wide > 0xFFFFFFFFu) {
        return false;
    }
    value = static_cast<uint32_t>(wide);
    return true;
}

// Needs three numbers separated by commas, such as "1.5,1,2.1"; they are read as double and
// narrowed to float, and `values` is written only once all three have been read.
bool parseTriple(const char* text, float (&values)[3]) {
    double parsed[3];
    if (sscanf(text, "%lf,%lf,%lf", &parsed[0], &parsed[1], &parsed[2]) != 3) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        values[i] = static_cast<float>(parsed[i]);
    }
    return true;
}

// Splits at the first '=': "0xF0=0xFFFFFFFF" gives offset 0xF0 and value 0xFFFFFFFF. The offset
// may be any 64-bit value; the value must fit in 32 bits. A text without '=' is refused.
bool parseOverride(const char* text, RawOverride& override) {
    const char* equals = strchr(text, '=');
    if (equals == nullptr) {
        return false;
    }
    const std::string offset(text, equals);
    return parseUnsigned(offset.c_str(), override.offset) && parseWord(equals + 1, override.value);
}

bool parseScene(const std::string& name, Scene& scene) {
    if (name == "flat") {
        scene = Scene::Flat;
    } else if (name == "bars") {
        scene = Scene::ColorBars;
    } else if (name == "zoneplate") {
        scene = Scene::ZonePlate;
    } else if (name == "edge") {
        scene = Scene::SlantedEdge;
    } else {
        return false;
    }
    return true;
}

// Names are matched exactly, so "a" or "Legacy" is refused and `layout` keeps its value.
bool parseLayout(const std::string& name, Layout& layout) {
    if (name == "A") {
        layout = Layout::A;
    } else if (name == "B") {
        layout = Layout::B;
    } else if (name == "C") {
        layout = Layout::C;
    } else if (name == "legacy") {
        layout = Layout::Legacy;
    } else {
        return false;
    }
    return true;
}

// Prints the name of a written frame, except where the frame went to the
// writer's own standard output (-o /dev/stdout): that holds the frame alone.
void printWritten(const std::string& name) {
    // Device and inode are compared rather than the text, so /dev/stdout, /proc/self/fd/1 or any
    // other name of the same file is recognised; if either stat fails, the name is printed.
    struct stat output {};
    struct stat written {};
    if (fstat(STDOUT_FILENO, &output) == 0 && stat(name.c_str(), &written) == 0 &&
        output.st_dev == written.st_dev && output.st_ino == written.st_ino) {
        return;
    }
    printf("%s\n", name.c_str());
}

// Every refusal goes through here and ends the run with status 2, the status the tool's tests
// expect for any error.
int fail(const std::string& message) {
    fprintf(stderr, "kestrune_frame_writer: %s\n", message.c_str());
    return 2;
}

}  // namespace

// Options are read left to right, and a later one overrides an earlier one of the same name. Each
// option other than -h and -- takes the next argument as its value, whatever it looks like.
int main(int argc, char** argv) {
    FrameSpec spec;
    std::string output;
    uint32_t count = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            usage();
            return 0;
        }
        // After "--" an argument is the output file, "-plain.oxel" too.
        if (option == "--") {
            // argc - i counts "--" itself and what follows it: "-- a b" gives 3, which is more
            // than one file, and is refused.
            if (argc - i > 2) {
                usage();
                return fail("only one output file can follow --");
            }
            // When exactly one argument follows, it becomes the output unless -o already named
            // one. A bare "--" at the end leaves any -o as it is; either way, parsing stops here.
            if (argc - i == 2) {
                if (!output.empty()) {
                    return fail("the output file is given twice, with -o and after --");
                }
                output = argv[i + 1];
            }
            break;
        }
        // An option in last place has no value to take; this check comes before argv[++i] would
        // read past the end.
        if (i + 1 >= argc) {
            usage();
            return fail("option " + option + " needs a value");
        }
        const char* value = argv[++i];
        uint64_t number = 0;
        double real = 0;
        bool ok = true;
        HeaderFields& f = spec.fields;
        if (option == "-o") {
            output = value;
        } else if (option == "--width") {
            ok = parseWord(value, spec.width);
        } else if (option == "--height") {
            ok = parseWord(value, spec.height);
        } else if (option == "--scene") {
            ok = parseScene(value, spec.scene);
        } else if (option == "--level") {
            // level is assigned even when the check fails; a false `ok` ends the run at the check
            // below, before the spec is used. The same holds for the other options that assign
            // before checking.
            ok = parseUnsigned(value, number) && number <= 4095;
            spec.level = static_cast<uint16_t>(number);
        } else if (option == "--bits") {
            ok = std::string(value) == "12" || std::string(value) == "16";
            spec.format =
                std::string(value) == "16" ? SampleFormat::Samples16 : SampleFormat::Packed12;
        } else if (option == "--layout") {
            ok = parseLayout(value, spec.layout);
        } else if (option == "--count") {
            ok = parseWord(value, count) && count > 0;
        } else if (option == "--rate") {
            // real > 0 also refuses NaN, since every comparison with NaN is false.
            ok = parseDouble(value, real) && real > 0 && real <= 1000;
            f.frameRate = real;
        } else if (option == "--frame-count") {
            ok = parseWord(value, f.timecodeFrameCount);
        } else if (option == "--processing") {
            ok = parseWord(value, f.processingVersion);
        } else if (option == "--kelvin") {
            ok = parseWord(value, f.colorTemperature);
        } else if (option == "--tint") {
            ok = parseDouble(value, real);
            f.tint = static_cast<float>(real);
        } else if (option == "--wb") {
            ok = parseTriple(value, f.whiteBalance);
        } else if (option == "--burnt-in") {
            ok = parseWord(value, f.whiteBalanceBurntIn);
        } else if (option == "--iso") {
            ok = parseWord(value, f.exposureIndex);
        } else if (option == "--sharpness") {
            ok = parseWord(value, f.sharpness);
        } else if (option == "--color-mode") {
            ok = parseWord(value, f.colorMode);
        } else if (option == "--aspect") {
            ok = parseDouble(value, real);
            f.pixelAspect = static_cast<float>(real);
        } else if (option == "--camera") {
            ok = std::string(value) == "torva" || std::string(value) == "q51";
            f.cameraKind = std::string(value) == "q51" ? 1 : 0;
        } else if (option == "--look") {
            f.lookName = value;
        } else if (option == "--look-lut") {
            std::string error;
            // A LUT file that cannot be read is refused with the reader's own message, not with
            // "invalid value".
            if (!readLookLutFile(value, spec.lookLut, error)) {
                return fail(error);
            }
        } else if (option == "--set") {
            RawOverride override;
            ok = parseOverride(value, override);
            spec.overrides.push_back(override);
        } else if (option == "--size-change") {
            ok = parseSigned(value, spec.sizeChange);
        } else {
            usage();
            return fail("unknown option " + option);
        }
        if (!ok) {
            return fail("invalid value '" + std::string(value) + "' for " + option);
        }
    }
    // The output may come from -o or from after "--"; with neither, there is nothing to write to.
    if (output.empty()) {
        usage();
        return fail("no output file given (-o)");
    }
    // A file-size limit makes a write fail (EFBIG) like a full disk, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    // A single frame goes to exactly the given name; more than one go through writeSequence, which
    // adds the numbered suffix.
    if (count == 1) {
        if (!writeFrameFile(spec, output, error)) {
            return fail(error);
        }
        printWritten(output);
        return 0;
    }
    std::vector<std::string> written;
    const bool done = writeSequence(spec, count, output, written, error);
    // Frames written before a failure in the sequence are still listed; then the error is reported
    // and the status is 2.
    for (const std::string& name : written) {
        printWritten(name);
    }
    return done ? 0 : fail(error);
}
