// Decodes a frame file in LogK and the camera's native colours and prints the
// image's size, "size W x H", then for each row and column given the pixel
// there, "pixel ROW COLUMN: R G B". The library's log lines come out twice:
// from its console and from an output of the host's own, "host output: ...".

#include <cstdio>
#include <cstdlib>

#include "api/ZariRarDecoder.h"
#include "api/ZariRarVersion.h"
#include "core/BasicLogger.h"

namespace {

class MarkedOutput : public BasicLoggerOutput {
public:
    MarkedOutput() : BasicLoggerOutput("marked") {}
    void beginLine(const char*) override { fputs("host output: ", stdout); }
    void write(const char* text) override { fputs(text, stdout); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s FRAME [ROW COLUMN]...\n", argv[0]);
        return 2;
    }
    printf("version %s\n", ZariRar::asText(ZariRar::getZariRarSDKVersion()));

    ZariRar::ZariRarDecoderSettings settings;  // processing version 3.0, downscale 1.4
    settings.setColorEncoding(ZariRar::LogK);
    settings.setColorSpace(ZariRar::CameraNative);
    ZariRar::ZariRarImageReader decoder;  // ZariRarImageDecoder for frames in memory
    decoder.setNumCpus(4);
    ZariRar::ErrorValue result = decoder.setup(settings);
    // The decoder's set-up switched the library's log lines off.
    BasicLogger::instance()->setAllLevels(true);
    // The logger keeps the output until the process ends.
    static MarkedOutput output;
    BasicLogger::instance()->addOutput(&output);
    ZariRar::RgbImageData image;
    if (!result.isError()) {
        result = decoder.read(image, argv[1]);
    }
    if (result.isError()) {
        fprintf(stderr, "%s\n", result.getMsg());
        return 1;
    }

    // image.width(), image.height(); image.pix(c, row, column): 16 bits, c 0 red, 1 green, 2 blue
    printf("size %d x %d\n", image.width(), image.height());
    for (int i = 2; i < argc; i += 2) {
        const int row = atoi(argv[i]);
        const int column = atoi(argv[i + 1]);
        if (row < 0 || row >= image.height() || column < 0 || column >= image.width()) {
            fprintf(stderr, "no pixel at row %d, column %d\n", row, column);
            return 1;
        }
        printf("pixel %d %d: %d %d %d\n", row, column, image.pix(0, row, column),
               image.pix(1, row, column), image.pix(2, row, column));
    }
    return 0;
}
