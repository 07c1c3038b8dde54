// kestrune_decode: decodes raw frames into 16-bit RGB TIFF files (see usage()).

#include <csignal>
#include <cstdio>
#include <string>

#include "DecodeTool.h"
#include "api/ZariRarVersion.h"

int main(int argc, char** argv) {
    KestruneDecode::Options options;
    std::string error;
    if (!KestruneDecode::parseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "kestrune_decode: %s\n%s", error.c_str(), KestruneDecode::usage());
        return 2;
    }
    if (options.request == KestruneDecode::Request::Usage) {
        std::fputs(KestruneDecode::usage(), stdout);
        return 0;
    }
    if (options.request == KestruneDecode::Request::Version) {
        std::printf("%s\n", ZariRar::asText(ZariRar::getZariRarSDKVersion()));
        return 0;
    }
    // A file-size limit makes a write fail (EFBIG) like a full disk, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return KestruneDecode::run(options, stdout, stderr);
}
