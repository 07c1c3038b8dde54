#pragma once

// What the small hosts share: one frame decoded in LogK and the camera's
// native colours, and the lines they print of the image.

#include <cstdio>
#include <cstdlib>

#include "api/ZariRarDecoder.h"

inline ZariRar::ErrorValue decodeFrame(ZariRar::ZariRarImageReader& reader, const char* frame,
                                       ZariRar::RgbImageData& image) {
    ZariRar::ZariRarDecoderSettings settings;  // processing version 3.0, downscale 1.4
    settings.setColorEncoding(ZariRar::LogK);
    settings.setColorSpace(ZariRar::CameraNative);
    reader.setNumCpus(4);
    ZariRar::ErrorValue result = reader.setup(settings);
    if (!result.isError()) {
        result = reader.read(image, frame);
    }
    return result;
}

// "size W x H", then "pixel ROW COLUMN: R G B" for each pair of the
// arguments; false, with a line on stderr, for a pair outside the image.
inline bool printPixels(ZariRar::RgbImageData& image, int count, char** rowsAndColumns) {
    printf("size %d x %d\n", image.width(), image.height());
    for (int i = 0; i + 1 < count; i += 2) {
        const int row = atoi(rowsAndColumns[i]);
        const int column = atoi(rowsAndColumns[i + 1]);
        if (row < 0 || row >= image.height() || column < 0 || column >= image.width()) {
            fprintf(stderr, "no pixel at row %d, column %d\n", row, column);
            return false;
        }
        printf("pixel %d %d: %d %d %d\n", row, column, image.pix(0, row, column),
               image.pix(1, row, column), image.pix(2, row, column));
    }
    return true;
}
