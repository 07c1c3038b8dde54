#pragma once

#include <cstddef>
#include <cstdint>

#include "host/NorvoApi.h"

// A host image: depth interleaved 16-bit samples a pixel, rows packed without
// padding. Row 0 is the bottom row unless flag 0x800 says the rows are stored
// in the opposite order.
struct _image_str {
    int width;
    int height;
    int depth;
    unsigned flags;
    uint16_t* pixels;
};

NORVO_API size_t img_size(const _image_str* image);
// Heap 1 is the host's frame heap, -1 its scratch heap. Null when the image
// cannot be had.
NORVO_API _image_str* mem_alloc_image(int width, int height, int depth, unsigned flags, int heap);
NORVO_API void mem_free_image(_image_str* image);

// Resampling state and the pixel copies of one user.
class NORVO_API QvIContext {
public:
    explicit QvIContext(const char* name);
    ~QvIContext();
    QvIContext(const QvIContext&) = delete;
    QvIContext& operator=(const QvIContext&) = delete;

    const char* get_name() const { return name_; }
    void set_filter(int filter) { filter_ = filter; }
    int get_filter() const { return filter_; }

    // Resamples the whole source into the whole destination with the current
    // filter, keeping the picture upright when the two row orders differ.
    bool copy_image(_image_str* destination, const _image_str* source);
    // Copies a width x height block of stored rows; false when either block
    // leaves its image.
    bool copy_region(_image_str* destination, int dx, int dy, const _image_str* source, int sx,
                     int sy, int width, int height);
    // Makes an image ready for reading by the host's converters.
    bool prepare_image(_image_str* image);

private:
    char name_[64];
    int filter_ = 0;
};

NORVO_API QvIContext* img_create_context(const char* name);
NORVO_API void img_destroy_context(QvIContext* context);
NORVO_API QvIContext* srv_get_default_icontext();
