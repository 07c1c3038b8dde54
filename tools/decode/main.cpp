// kestrune_decode: decodes raw frames into 16-bit RGB TIFF files (see usage()).

#include <cstdio>
#include <string>

#include "DecodeTool.h"

int main(int argc, char** argv) {
    KestruneDecode::Options options;
    std::string error;
    if (!KestruneDecode::parseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "kestrune_decode: %s\n%s", error.c_str(), KestruneDecode::usage());
        return 2;
    }
    return KestruneDecode::run(options, stdout, stderr);
}
