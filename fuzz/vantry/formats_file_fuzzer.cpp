// The formats file is the user's to edit, or anyone's who can write the settings folder: its
// lines are read as they come, then written and read back as the nodes do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vantry/VantryFormats.h"

namespace {

using Format = VantryFormats::format_str;

// What every kept format satisfies, whatever the line was.
bool valid(const Format& f) {
    const auto scale_ok = [](double s) {
        return s >= VantryFormats::minimum_scale && s <= VantryFormats::maximum_scale;
    };
    return f.name[sizeof f.name - 1] == '\0' && f.width >= VantryFormats::minimum_size &&
           f.width <= VantryFormats::maximum_size && f.height >= VantryFormats::minimum_size &&
           f.height <= VantryFormats::maximum_size && f.aspect != 0.0 &&
           f.aspect >= -VantryFormats::maximum_aspect &&
           f.aspect <= VantryFormats::maximum_aspect && scale_ok(f.scaleX) && scale_ok(f.scaleY) &&
           f.x0 >= 0 && f.x0 <= f.x1 && f.x1 < f.width && f.y0 >= 0 && f.y0 <= f.y1 &&
           f.y1 < f.height;
}

void check(const VantryFormats& formats) {
    for (int i = 0; i < formats.count(); ++i) {
        if (!valid(formats.at(i))) {
            __builtin_trap();
        }
        // No two kept formats are equal (checked on small lists only, it is quadratic).
        for (int j = 0; j < i && formats.count() <= 256; ++j) {
            if (VantryFormats::equal(formats.at(i), formats.at(j))) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) {
        return 0;
    }
    FILE* in = fmemopen(const_cast<uint8_t*>(bytes), size, "r");
    if (in == nullptr) {
        return 0;
    }
    VantryFormats formats;
    formats.read_stream(in);
    std::fclose(in);
    check(formats);

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (out == nullptr) {
        return 0;
    }
    const bool written = formats.write_stream(out);
    std::fclose(out);
    if (!written) {
        __builtin_trap();
    }
    // What was written reads back as valid formats, none more than were written (six decimals
    // may make two of them equal).
    VantryFormats again;
    if (length > 0) {
        FILE* back = fmemopen(text, length, "r");
        again.read_stream(back);
        std::fclose(back);
    }
    std::free(text);
    check(again);
    if (again.count() > formats.count() || again.option_list() == nullptr) {
        __builtin_trap();
    }
    return 0;
}
