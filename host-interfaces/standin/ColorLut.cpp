#include "host/ColorLut.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "host/Image.h"
#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

bool qv3DLut::Supported = true;

qv3DLut::qv3DLut() = default;
qv3DLut::~qv3DLut() = default;

const char* qv3DLut::LutExtensions() {
    return "*.cube;*.3dl";
}

// The stand-in's log-to-linear curve.
bool qv3DLut::genenrate_lut(csLut&) {
    gamma_ = 2.2;
    return true;
}

// A stand-in LUT file holds its gamma as the first word.
bool qv3DLut::load_lut(const char* path) {
    // A null path opens the empty name, which fails, so load_lut answers false and leaves gamma_
    // unchanged.
    std::ifstream file(path ? path : "");
    std::string word;
    if (!(file >> word)) {
        return false;
    }
    double gamma = 0.0;
    // The whole word must parse as a finite positive number, so "2.2x" and "0" are both refused.
    const auto parsed = std::from_chars(word.data(), word.data() + word.size(), gamma);
    if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size() ||
        !std::isfinite(gamma) || gamma <= 0.0) {
        return false;
    }
    gamma_ = gamma;
    return true;
}

_image_str* qv_render_image(_image_str* destination, const _image_str* source, FXNode*, double time,
                            const qvColorSettings* settings, qv3DLut* lut) {
    auto& host = globals();
    Lock lock(host.mutex);
    const bool done = !host.fail_render && standin::detail::valid_image(destination) &&
                      standin::detail::valid_image(source) && destination->width == source->width &&
                      destination->height == source->height;
    // The call is logged before the checks so that failed renders appear too, with a size of 0 x 0
    // when destination is null.
    host.render_calls.push_back({destination ? destination->width : 0,
                                 destination ? destination->height : 0, time, settings, lut});
    if (!done) {
        return nullptr;
    }
    const double gamma = lut ? lut->gamma() : 1.0;
    // When the two images disagree on flag 0x800, the rows are written in reverse order so the
    // picture stays upright.
    const bool flip = ((destination->flags ^ source->flags) & 0x800) != 0;
    for (int y = 0; y < source->height; ++y) {
        const int row = flip ? source->height - 1 - y : y;
        for (int x = 0; x < source->width; ++x) {
            const uint16_t* from = standin::pixel(source, x, y);
            uint16_t* to = standin::pixel(destination, x, row);
            for (int c = 0; c < destination->depth; ++c) {
                if (c >= source->depth) {
                    // Channels the source lacks are filled: opaque for channel 3 and zero
                    // otherwise. Gamma touches only the first three channels, so 32768 at gamma
                    // 2.2 becomes lround(65535 * 0.5^2.2) = 14263.
                    to[c] = c == 3 ? 0xFFFF : 0;
                } else if (c < 3 && gamma != 1.0) {
                    to[c] = uint16_t(std::lround(65535.0 * std::pow(from[c] / 65535.0, gamma)));
                } else {
                    to[c] = from[c];
                }
            }
        }
    }
    return destination;
}

namespace standin {

std::vector<RenderCall> render_calls() {
    detail::Lock lock(detail::globals().mutex);
    return detail::globals().render_calls;
}

void fail_render(bool fail) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().fail_render = fail;
}

}  // namespace standin
