#pragma once

#include "host/NorvoApi.h"

class FXNode;
struct _image_str;

// Colour settings of a clip at one time (opaque to plug-ins).
struct qvColorSettings;

// A colour-space curve description from which a 3-D LUT is generated.
class NORVO_API csLut {
public:
    csLut(int kind, int size, double value) : kind(kind), size(size), value(value) {}
    int kind;
    int size;
    double value;
};

class NORVO_API qv3DLut {
public:
    qv3DLut();
    ~qv3DLut();
    qv3DLut(const qv3DLut&) = delete;
    qv3DLut& operator=(const qv3DLut&) = delete;

    static bool Supported;
    // File-browser patterns of the LUT files the host reads.
    static const char* LutExtensions();

    bool genenrate_lut(csLut& curve);
    bool load_lut(const char* path);

    // The stand-in's curve: every colour sample s becomes 65535 * (s / 65535)^gamma.
    double gamma() const { return gamma_; }

private:
    double gamma_ = 1.0;
};

// Renders source into destination through the colour settings and the LUT
// (either may be null); null on failure.
NORVO_API _image_str* qv_render_image(_image_str* destination, const _image_str* source,
                                      FXNode* node, double time, const qvColorSettings* settings,
                                      qv3DLut* lut);
