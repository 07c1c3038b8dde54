/*
 * Implements the host image calls on 16-bit samples stored row by row with the channels
 * interleaved. mem_alloc_image checks size and depth, asks the refuse hook, fills the pixels with
 * fresh_sample and registers the image as live, and mem_free_image aborts on any pointer not in
 * that set. QvIContext::copy_image copies directly when the sizes match and otherwise resamples in
 * two passes through make_taps, reversing rows when the images differ in the rows_reversed flag.
 * copy_region copies a rectangle that must lie wholly inside both images, with no clipping. Every
 * allocation and copy is appended to the shared host state, where the accessors at the end read it
 * back.
 */
#include "host/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

namespace {

// Flag bit marking reversed row order; only a difference in it between source and destination has
// an effect.
constexpr unsigned rows_reversed = 0x800;
// Largest channel count that valid_image and mem_alloc_image accept.
constexpr int max_depth = 16;
// The stand-in refuses single images above this size.
constexpr uint64_t max_image_bytes = uint64_t(1) << 31;

// Multiplied in size_t so large dimensions do not overflow int.
size_t sample_count(const _image_str* image) {
    return size_t(image->width) * size_t(image->height) * size_t(image->depth);
}

// A source pixel and its weight for one destination column or row.
struct Tap {
    // Source position, already clamped into 0..n-1.
    int index;
    // Normalised, so the weights of one destination position sum to 1.
    double weight;
};

// Taps of every destination position when n source positions are resampled to m.
struct Taps {
    std::vector<size_t> first;  // m + 1 offsets into taps
    std::vector<Tap> taps;
};

// Box gives 1 for distances under 0.5 and 0 beyond; any other filter gets a triangle falling from
// 1 at 0 to 0 at 1. Nearest never reaches this function.
double kernel(standin::Filter filter, double distance) {
    distance = std::fabs(distance);
    if (filter == standin::Filter::box) {
        return distance < 0.5 ? 1.0 : 0.0;
    }
    return distance < 1.0 ? 1.0 - distance : 0.0;
}

// Destination position o is centred at (o + 0.5) * n / m in source units. When shrinking, the
// kernel is stretched by n / m so every source pixel contributes; when enlarging, it keeps unit
// size. Example with triangle, n = 4, m = 2: centre 1, radius 2, and i runs -2..3. i = -1..2 get
// 0.25, 0.75, 0.75, 0.25, summing to 2, so after normalising and clamping, source pixels 0, 1 and
// 2 receive 0.5, 0.375 and 0.125.
Taps make_taps(standin::Filter filter, int n, int m) {
    Taps result;
    result.first.reserve(size_t(m) + 1);
    const double scale = double(n) / m;
    const double stretch = std::max(scale, 1.0);
    const double radius = (filter == standin::Filter::box ? 0.5 : 1.0) * stretch;
    for (int o = 0; o < m; ++o) {
        result.first.push_back(result.taps.size());
        const double centre = (o + 0.5) * scale;
        if (filter == standin::Filter::nearest) {
            // Nearest takes the pixel under the centre, capped at n - 1.
            result.taps.push_back({std::min(n - 1, int(std::floor(centre))), 1.0});
            continue;
        }
        const size_t start = result.taps.size();
        double sum = 0.0;
        // The window reaches half a pixel beyond the radius on each side so no pixel with non-zero
        // weight is missed; the kernel test then drops the zero-weight ones.
        const int lowest = int(std::floor(centre - radius - 0.5));
        const int highest = int(std::ceil(centre + radius - 0.5));
        for (int i = lowest; i <= highest; ++i) {
            const double weight = kernel(filter, (i + 0.5 - centre) / stretch);
            if (weight > 0.0) {
                // Positions outside the image repeat the edge pixel, so edge weights add up on it.
                result.taps.push_back({std::clamp(i, 0, n - 1), weight});
                sum += weight;
            }
        }
        // When the window holds no positive weight, the pixel under the centre is used alone.
        if (sum <= 0.0) {
            result.taps.push_back({std::clamp(int(centre), 0, n - 1), 1.0});
            sum = 1.0;
        }
        for (size_t t = start; t < result.taps.size(); ++t) {
            result.taps[t].weight /= sum;
        }
    }
    // Closing offset, so the taps of o lie in first[o] up to first[o + 1].
    result.first.push_back(result.taps.size());
    return result;
}

// A channel 3 that the source lacks reads as full scale, and any other missing channel reads as 0.
uint16_t missing_channel(int channel) {
    return channel == 3 ? 0xFFFF : 0;
}

// One destination row from one source row, channels matched up.
void copy_row(uint16_t* to, int to_depth, const uint16_t* from, int from_depth, int width) {
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < to_depth; ++c) {
            // Source channels beyond to_depth are dropped.
            to[size_t(x) * to_depth + c] =
                c < from_depth ? from[size_t(x) * from_depth + c] : missing_channel(c);
        }
    }
}

// Sums in double and rounds once at the end. The horizontal pass keeps every source row at
// destination width, which takes from->height * to->width * depth doubles; the vertical pass then
// builds each destination row from those rows.
void resample(_image_str* to, const _image_str* from, standin::Filter filter, bool flip) {
    const int depth = to->depth;
    const Taps across = make_taps(filter, from->width, to->width);
    const Taps down = make_taps(filter, from->height, to->height);
    // Horizontal pass into a row buffer of the destination width, then vertical.
    std::vector<double> rows(size_t(from->height) * to->width * depth);
    // rows starts zeroed by the vector constructor, and the += accumulation below depends on that.
    for (int y = 0; y < from->height; ++y) {
        const uint16_t* source = from->pixels + size_t(y) * from->width * from->depth;
        double* row = rows.data() + size_t(y) * to->width * depth;
        for (int x = 0; x < to->width; ++x) {
            for (size_t t = across.first[x]; t < across.first[x + 1]; ++t) {
                const Tap& tap = across.taps[t];
                for (int c = 0; c < depth; ++c) {
                    const double sample = c < from->depth
                                              ? source[size_t(tap.index) * from->depth + c]
                                              : missing_channel(c);
                    row[size_t(x) * depth + c] += tap.weight * sample;
                }
            }
        }
    }
    std::vector<double> line(size_t(to->width) * depth);
    for (int y = 0; y < to->height; ++y) {
        // line is reused, so it is cleared for each destination row.
        std::fill(line.begin(), line.end(), 0.0);
        for (size_t t = down.first[y]; t < down.first[y + 1]; ++t) {
            const double* row = rows.data() + size_t(down.taps[t].index) * to->width * depth;
            for (size_t i = 0; i < line.size(); ++i) {
                line[i] += down.taps[t].weight * row[i];
            }
        }
        // Rows are flipped only when stored, so the taps are the same either way.
        const int stored = flip ? to->height - 1 - y : y;
        uint16_t* target = to->pixels + size_t(stored) * to->width * depth;
        for (size_t i = 0; i < line.size(); ++i) {
            // Rounded to the nearest integer and clamped into 0..65535.
            target[i] = uint16_t(std::clamp(std::lround(line[i]), 0L, 65535L));
        }
    }
}

}  // namespace

namespace standin::detail {

// Checks the header only: pixels must be non-null, width and height positive, and depth from 1 to
// max_depth. It does not check that the image is live.
bool valid_image(const _image_str* image) {
    return image && image->pixels && image->width > 0 && image->height > 0 && image->depth > 0 &&
           image->depth <= max_depth;
}

}  // namespace standin::detail

// Bytes of pixel data, or 0 for an invalid image.
size_t img_size(const _image_str* image) {
    return standin::detail::valid_image(image) ? sample_count(image) * sizeof(uint16_t) : 0;
}

// width * height * depth * 2 bytes must not exceed 2^31, computed in 64 bits: 16384 x 16384 x 4
// comes to exactly 2^31 and passes, while one more column fails. Every request, granted or not, is
// appended to allocations with its outcome, and a failed malloc is recorded as refused.
_image_str* mem_alloc_image(int width, int height, int depth, unsigned flags, int heap) {
    auto& host = globals();
    Lock lock(host.mutex);
    bool granted = width > 0 && height > 0 && depth > 0 && depth <= max_depth &&
                   uint64_t(width) * uint64_t(height) * uint64_t(depth) * 2 <= max_image_bytes &&
                   !(host.refuse_images && host.refuse_images(width, height, depth, heap));
    _image_str* image = nullptr;
    if (granted) {
        image = static_cast<_image_str*>(std::malloc(sizeof(_image_str)));
        const size_t samples = size_t(width) * size_t(height) * size_t(depth);
        uint16_t* pixels = image ? static_cast<uint16_t*>(std::malloc(samples * 2)) : nullptr;
        if (!pixels) {
            std::free(image);
            image = nullptr;
            granted = false;
        } else {
            // New pixels hold fresh_sample rather than whatever memory malloc returned.
            std::fill(pixels, pixels + samples, standin::fresh_sample);
            *image = {width, height, depth, flags, pixels};
            host.live_images.insert(image);
        }
    }
    host.allocations.push_back({width, height, depth, flags, heap, granted});
    return image;
}

// Null is ignored; any pointer not currently registered as live aborts before anything is freed.
void mem_free_image(_image_str* image) {
    if (!image) {
        return;
    }
    auto& host = globals();
    Lock lock(host.mutex);
    if (host.live_images.erase(image) == 0) {
        std::abort();  // not an image of this host, or freed twice
    }
    std::free(image->pixels);
    std::free(image);
}

// The name is cut to fit name_ and always ends in a terminator.
QvIContext::QvIContext(const char* name) {
    std::memset(name_, 0, sizeof name_);
    std::strncpy(name_, name ? name : "", sizeof name_ - 1);
}

QvIContext::~QvIContext() = default;

// Writes nothing when either image is invalid or the fail hook returns true; the call is recorded
// either way, with zero sizes for null images. Channel counts may differ, and copy_row or resample
// fills the missing channels.
bool QvIContext::copy_image(_image_str* destination, const _image_str* source) {
    auto& host = globals();
    Lock lock(host.mutex);
    bool done = standin::detail::valid_image(destination) && standin::detail::valid_image(source) &&
                !(host.fail_copy_image && host.fail_copy_image(destination, source));
    if (done) {
        // Rows are reversed only when exactly one of the two images has rows_reversed set.
        const bool flip = ((destination->flags ^ source->flags) & rows_reversed) != 0;
        if (destination->width == source->width && destination->height == source->height) {
            for (int y = 0; y < source->height; ++y) {
                const int stored = flip ? destination->height - 1 - y : y;
                copy_row(
                    destination->pixels + size_t(stored) * destination->width * destination->depth,
                    destination->depth, source->pixels + size_t(y) * source->width * source->depth,
                    source->depth, source->width);
            }
        } else {
            // The context's filter id is mapped through effective_filter, and resample writes in
            // the destination's depth.
            resample(destination, source, standin::effective_filter(filter_), flip);
        }
    }
    host.copy_image_calls.push_back(
        {destination ? destination->width : 0, destination ? destination->height : 0,
         source ? source->width : 0, source ? source->height : 0, filter_, done});
    return done;
}

// Needs a non-empty rectangle wholly inside both images; the bounds are summed in 64 bits so large
// offsets cannot wrap. Pixels are copied before the host lock is taken, and only the record is
// made under it.
bool QvIContext::copy_region(_image_str* destination, int dx, int dy, const _image_str* source,
                             int sx, int sy, int width, int height) {
    auto inside = [](const _image_str* image, int x, int y, int w, int h) {
        return x >= 0 && y >= 0 && int64_t(x) + w <= image->width &&
               int64_t(y) + h <= image->height;
    };
    const bool done = standin::detail::valid_image(destination) &&
                      standin::detail::valid_image(source) && width > 0 && height > 0 &&
                      inside(destination, dx, dy, width, height) &&
                      inside(source, sx, sy, width, height);
    if (done) {
        for (int y = 0; y < height; ++y) {
            copy_row(destination->pixels +
                         (size_t(dy + y) * destination->width + dx) * destination->depth,
                     destination->depth,
                     source->pixels + (size_t(sy + y) * source->width + sx) * source->depth,
                     source->depth, width);
        }
    }
    Lock lock(globals().mutex);
    globals().copy_region_calls.push_back(
        {destination ? destination->width : 0, destination ? destination->height : 0, dx, dy,
         source ? source->width : 0, source ? source->height : 0, sx, sy, width, height, done});
    return done;
}

// Only validates the image; nothing else is done to it.
bool QvIContext::prepare_image(_image_str* image) {
    return standin::detail::valid_image(image);
}

QvIContext* img_create_context(const char* name) {
    return new QvIContext(name);
}
void img_destroy_context(QvIContext* context) {
    delete context;
}

// One static context is shared by every caller. After set_default_context_available(false), this
// returns null without destroying the context.
QvIContext* srv_get_default_icontext() {
    static QvIContext context("default");
    Lock lock(globals().mutex);
    return globals().default_context_available ? &context : nullptr;
}

namespace standin {

// Id 1 is box, 2 to 9 are triangle, and every other id, including 0 and negatives, is nearest.
Filter effective_filter(int id) {
    if (id == 1) {
        return Filter::box;
    }
    // Every smooth kernel of the host (cubic, sinc, lanczos, gaussian, ...) is closest to the
    // triangle.
    return id >= 2 && id <= 9 ? Filter::triangle : Filter::nearest;
}

// Passes heap 1, and hands Image a null pointer when the allocation is refused.
Image make_image(int width, int height, int depth, unsigned flags) {
    return Image(mem_alloc_image(width, height, depth, flags, 1));
}

// No bounds check; row counts in storage order, ignoring rows_reversed.
uint16_t* pixel(_image_str* image, int x, int row) {
    return image->pixels + (size_t(row) * image->width + x) * image->depth;
}

const uint16_t* pixel(const _image_str* image, int x, int row) {
    return image->pixels + (size_t(row) * image->width + x) * image->depth;
}

// Gives every pixel the same samples; channels beyond samples.size() get 0, and extra samples are
// ignored.
void fill(_image_str* image, const std::vector<uint16_t>& samples) {
    for (size_t i = 0; i < size_t(image->width) * image->height; ++i) {
        for (int c = 0; c < image->depth; ++c) {
            image->pixels[i * image->depth + c] = c < int(samples.size()) ? samples[c] : 0;
        }
    }
}

// Each accessor copies its record under the lock, so the copy it returns does not change with
// later calls.
std::vector<Allocation> allocations() {
    Lock lock(detail::globals().mutex);
    return detail::globals().allocations;
}

size_t live_images() {
    Lock lock(detail::globals().mutex);
    return detail::globals().live_images.size();
}

// The hook gets width, height, depth and heap, and refuses by returning true; it runs under the
// host mutex.
void refuse_images(std::function<bool(int, int, int, int)> refuse) {
    Lock lock(detail::globals().mutex);
    detail::globals().refuse_images = std::move(refuse);
}

std::vector<CopyImageCall> copy_image_calls() {
    Lock lock(detail::globals().mutex);
    return detail::globals().copy_image_calls;
}

std::vector<CopyRegionCall> copy_region_calls() {
    Lock lock(detail::globals().mutex);
    return detail::globals().copy_region_calls;
}

// Returning true makes copy_image fail and record the failure; copy_region does not consult this
// hook.
void fail_copy_image(std::function<bool(const _image_str*, const _image_str*)> fail) {
    Lock lock(detail::globals().mutex);
    detail::globals().fail_copy_image = std::move(fail);
}

void set_default_context_available(bool available) {
    Lock lock(detail::globals().mutex);
    detail::globals().default_context_available = available;
}

}  // namespace standin
