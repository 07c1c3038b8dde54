// A host with a class of its own named as one of the library's, BasicLogger,
// whose static instance() hands out memory of no use to the library. It
// decodes a frame as the other hosts do and prints the image's lines
// (host_decode.h), then "own instance calls N": the calls its instance()
// received, which are its own alone.

#include <cstdio>
#include <cstring>

#include "host_decode.h"

class BasicLogger {
public:
    static BasicLogger* instance();
    static int calls;

private:
    unsigned char bytes_[4096];
};

int BasicLogger::calls = 0;

BasicLogger* BasicLogger::instance() {
    static BasicLogger logger;
    memset(logger.bytes_, 0xAA, sizeof(logger.bytes_));
    ++calls;
    return &logger;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s FRAME [ROW COLUMN]...\n", argv[0]);
        return 2;
    }
    BasicLogger::instance();
    ZariRar::ZariRarImageReader decoder;
    ZariRar::RgbImageData image;
    const ZariRar::ErrorValue result = decodeFrame(decoder, argv[1], image);
    if (result.isError()) {
        fprintf(stderr, "%s\n", result.getMsg());
        return 1;
    }
    if (!printPixels(image, argc - 2, argv + 2)) {
        return 1;
    }
    printf("own instance calls %d\n", BasicLogger::calls);
    return 0;
}
