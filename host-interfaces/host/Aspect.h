#pragma once

#include "host/NorvoApi.h"

class COption;
class CNumeric;

// The pixel aspect of an image of width x height for a node aspect value:
// a negative value is the pixel aspect itself (negated), 0 and 1 mean square
// pixels, any other value is the picture's display aspect.
NORVO_API double aspect_correction(double aspect, int width, int height);

// The host's list of named aspects.
class NORVO_API ImgAspects {
public:
    static ImgAspects* get_img_aspect_instance();
    // Option items; the entry whose value is 0 stands for a free pixel aspect.
    const char* get_aspect_list() const;
    double get_aspect_value(int index) const;
    // Shows aspect in the two controls: the matching entry, or the free entry
    // with the pixel aspect in the scale control.
    void sync_aspect_controls(double aspect, int width, int height, COption* aspects,
                              CNumeric* scale);
};
