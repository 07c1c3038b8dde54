// A host whose decoder outlives main, as plug-ins and host singletons do:
// "namespace" keeps the reader at namespace scope, "static-owner" deletes it
// from a static object's destructor. The reader is set up and reads one frame
// in main, which prints the image's lines (host_decode.h); it goes only after
// main has returned. The output stays in stdout's buffer until the process ends.

#include <cstdio>
#include <cstring>

#include "host_decode.h"

namespace {

ZariRar::ZariRarImageReader lastingReader;

// Owns a reader made in main and deletes it when the statics end.
struct ReaderOwner {
    ZariRar::ZariRarImageReader* reader = nullptr;
    ~ReaderOwner() { delete reader; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1 ||
        (strcmp(argv[1], "namespace") != 0 && strcmp(argv[1], "static-owner") != 0)) {
        fprintf(stderr, "usage: %s namespace|static-owner FRAME [ROW COLUMN]...\n", argv[0]);
        return 2;
    }
    ZariRar::ZariRarImageReader* reader = &lastingReader;
    if (strcmp(argv[1], "static-owner") == 0) {
        static ReaderOwner owner;
        owner.reader = new ZariRar::ZariRarImageReader();
        reader = owner.reader;
    }
    ZariRar::RgbImageData image;
    const ZariRar::ErrorValue result = decodeFrame(*reader, argv[2], image);
    if (result.isError()) {
        fprintf(stderr, "%s\n", result.getMsg());
        return 1;
    }
    return printPixels(image, argc - 3, argv + 3) ? 0 : 1;
}
