/*
 * Answers the host's aspect-ratio queries from a fixed table of named ratios, and records each
 * control sync in the shared host state under its mutex so that standin::aspect_syncs can hand a
 * copy back. sync_aspect_controls matches an aspect against the table and falls back to the free
 * entry, for which it also writes a pixel correction from aspect_correction.
 */
#include "host/Aspect.h"

#include <cmath>
#include <cstddef>

#include "host/Controls.h"
#include "standin/HostState.h"

namespace {

struct NamedAspect {
    const char* name;
    double value;
};

// The last entry stands for a free pixel aspect.
constexpr NamedAspect aspects[] = {
    {"1:1", 1.0}, {"4:3", 1.33333}, {"16:9", 1.77778}, {"Custom", 0.0}};
constexpr int aspect_count = int(sizeof aspects / sizeof aspects[0]);
constexpr int free_aspect = aspect_count - 1;

}  // namespace

// A negative aspect is taken as its own magnitude. Otherwise 4:3 at 720x576 gives 1.33333 * 576 /
// 720 = 1.0667, and 16:9 at 1920x1080 gives about 1.0.
double aspect_correction(double aspect, int width, int height) {
    if (aspect < 0.0) {
        return -aspect;
    }
    if (aspect == 0.0 || std::fabs(aspect - 1.0) < 1e-9 || width <= 0 || height <= 0) {
        return 1.0;
    }
    return aspect * height / width;
}

ImgAspects* ImgAspects::get_img_aspect_instance() {
    static ImgAspects instance;
    return &instance;
}

const char* ImgAspects::get_aspect_list() const {
    return "1:1,4:3,16:9,Custom";
}

double ImgAspects::get_aspect_value(int index) const {
    return index >= 0 && index < aspect_count ? aspects[index].value : 0.0;
}

void ImgAspects::sync_aspect_controls(double aspect, int width, int height, COption* option,
                                      CNumeric* scale) {
    {
        auto& host = standin::detail::globals();
        standin::detail::Lock lock(host.mutex);
        host.aspect_syncs.push_back({aspect, width, height});
    }
    int index = free_aspect;
    // A later match wins, and the free entry is never compared because the loop stops before it.
    for (int i = 0; i < free_aspect; ++i) {
        if (std::fabs(aspects[i].value - aspect) < 1e-4) {
            index = i;
        }
    }
    if (option) {
        *option = index;
    }
    if (scale && index == free_aspect) {
        *scale = aspect_correction(aspect, width, height);
    }
}

namespace standin {

std::vector<AspectSync> aspect_syncs() {
    detail::Lock lock(detail::globals().mutex);
    return detail::globals().aspect_syncs;
}

}  // namespace standin
