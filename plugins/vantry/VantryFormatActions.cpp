/*
 * Connects the format choice, name and size controls of FXVantryNode with the shared VantryFormats
 * list. Choosing a format applies its size, aspect, scale and blanking window; adding stores the
 * current settings as a new format; deleting removes the chosen one; both adding and deleting
 * rewrite the formats file. In the choice, index count() is the trailing "Custom" item, chosen
 * whenever no format matches.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vantry/VantryFormats.h"
#include "host/Controls.h"
#include "host/Messages.h"
#include "vantry/VantryNode.h"

namespace {

// The inclusive end of a window edge, kept within int.
int last_of(int start, int extent) {
    // Summed in 64 bits, then clamped: left 2147483000 with width 1000 gives 2147483999, which
    // becomes INT_MAX.
    return int(std::clamp<int64_t>(int64_t(start) + extent - 1, INT_MIN, INT_MAX));
}

}  // namespace

void FXVantryNode::save_formats(const VantryFormats& formats) {
    std::string why;
    // Nothing is written when formats_file_path() fails; a failed write is reported, but the list
    // in memory keeps the change.
    if (formats_file_path() && !formats.write_file(formats_path_, &why)) {
        msgerror("Vantry: Failed to write the formats file '%s': %s", formats_path_, why.c_str());
    }
}

void FXVantryNode::select_format() {
    VantryFormats* formats = VantryFormats::instance.get();
    const int index = choice(format_option).index;
    // This also catches the Custom item, whose index equals count().
    if (!formats || index < 0 || index >= formats->count()) {
        text(format_name).set_text("");
        return;
    }
    const VantryFormats::format_str format = formats->at(index);
    char name[33];
    // snprintf bounds the copy to 32 characters and always terminates it.
    std::snprintf(name, sizeof name, "%s", format.name);
    text(format_name).set_text(name);
    const Size out = output_size();
    if (format.width != out.width || format.height != out.height) {
        set_window(blanking_left, {0, 0, format.width, format.height});
        set_size(format.width, format.height);
        number(format_width) = format.width;
        number(format_height) = format.height;
    }
    set_aspect(format.aspect);
    sync_aspect(format.aspect);
    if (VantryFormats::fixes_scale(format)) {
        // Within the limits the scale controls have for this input.
        CNumeric& sx = number(scale_x);
        CNumeric& sy = number(scale_y);
        // std::max keeps the upper bound at or above the minimum, as std::clamp requires.
        sx = std::clamp(format.scaleX, sx.minimum, std::max(sx.minimum, sx.maximum));
        sy = std::clamp(format.scaleY, sy.minimum, std::max(sy.minimum, sy.maximum));
    } else {
        apply_scale_mode();
    }
    derive_scale_mode();
    // Stored corners are inclusive: y0 85 and y1 490 give a height of 406, and the sums run in 64
    // bits.
    set_window(blanking_left, {format.x0, format.y0, int(int64_t(format.x1) - format.x0 + 1),
                               int(int64_t(format.y1) - format.y0 + 1)});
    invalidate_range(-1, -1);
    set_ovl_update_pending();
}

bool FXVantryNode::on_format(CWidget*, int, double) {
    select_format();
    return true;
}

bool FXVantryNode::on_add_format(CWidget*, int, double) {
    VantryFormats* formats = VantryFormats::instance.get();
    if (!formats) {
        return true;
    }
    const double aspect = get_aspect();
    const Size out = output_size();
    const char* name = text(format_name).get_text(0);
    const Window blanking = window(blanking_left);
    // Inclusive ends, the inverse of the width and height in select_format: left 0 with width 720
    // gives 719.
    const int x1 = last_of(blanking.left, blanking.width);
    const int y1 = last_of(blanking.bottom, blanking.height);
    const double sx = number(scale_x).value;
    const double sy = number(scale_y).value;
    formats->add(name ? name : "", out.width, out.height, aspect, blanking.left, blanking.bottom,
                 x1, y1, sx, sy);
    const char* items = formats->option_list();
    if (!items) {
        return true;
    }
    choice(format_option).set_options(items);
    // find searches from the end, so it picks the newest matching format, normally the one just
    // added.
    choice(format_option) = formats->find(out.width, out.height, aspect, blanking.left,
                                          blanking.bottom, x1, y1, sx, sy);
    save_formats(*formats);
    return true;
}

bool FXVantryNode::on_delete_format(CWidget*, int, double) {
    VantryFormats* formats = VantryFormats::instance.get();
    if (!formats) {
        return true;
    }
    // remove refuses any index outside the list, Custom included; on success the choice moves to
    // Custom.
    if (formats->remove(choice(format_option).index)) {
        choice(format_option) = formats->count();
        text(format_name).set_text("");
        save_formats(*formats);
    }
    // Refreshed whether or not a format was removed; option_list refills an emptied list with the
    // built-in formats.
    if (const char* items = formats->option_list()) {
        choice(format_option).set_options(items);
    }
    return true;
}

void FXVantryNode::select_matching_format() {
    VantryFormats* formats = VantryFormats::instance.get();
    const double aspect = get_aspect();
    const Size out = output_size();
    number(format_width) = out.width;
    number(format_height) = out.height;
    const Window blanking = window(blanking_left);
    const int x1 = last_of(blanking.left, blanking.width);
    const int y1 = last_of(blanking.bottom, blanking.height);
    const double sx = number(scale_x).value;
    const double sy = number(scale_y).value;
    double shown_aspect = aspect;
    if (formats) {
        if (const char* items = formats->option_list()) {
            choice(format_option).set_options(items);
        }
        const int index = formats->find(out.width, out.height, aspect, blanking.left,
                                        blanking.bottom, x1, y1, sx, sy);
        // With no match, find returns count(), so Custom is chosen and the name cleared.
        choice(format_option) = index;
        if (index < formats->count()) {
            text(format_name).set_text(formats->at(index).name);
            shown_aspect = formats->at(index).aspect;
        } else {
            text(format_name).set_text("");
        }
    } else {
        text(format_name).set_text("");
    }
    // A matched format shows its stored aspect, which may differ slightly from the current one.
    sync_aspect(shown_aspect);
}
