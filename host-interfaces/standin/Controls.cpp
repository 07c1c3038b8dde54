/*
 * Implements the host's widget classes as plain holders of values. Each constructor turns null
 * strings into empty ones and keeps the owner node, and each setter stores what it is given.
 * Widget_make_pairs lays widgets out in a two-column grid that starts at the first widget's
 * rectangle and uses the default size and spacing arrays. qvFileBrowser records every call in the
 * shared host state under its mutex. When a choice was set through set_file_browser_choice, it
 * writes that choice into the target text widget and notifies the owner node, and
 * file_browser_calls returns a copy of the record.
 */
#include "host/Controls.h"

#include "host/FXNode.h"
#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

// Width and height, in that order, that Widget_make_pairs gives every widget it places.
int Widget_default_size[2] = {120, 22};
// Horizontal and vertical gaps between grid cells in Widget_make_pairs.
int Widget_default_spacing[2] = {6, 4};

// A null name or label becomes an empty string, so the stored strings never hold null.
CWidget::CWidget(FXNode* owner, WidgetKind kind, const char* name, const char* label)
    : owner_(owner), kind_(kind), name_(name ? name : ""), label_(label ? label : "") {}

CWidget::~CWidget() = default;

// Overwrites the rectangle only; right and bottom are absolute coordinates, not a width and
// height.
void CWidget::place(int left, int top, int right, int bottom) {
    rect = {left, top, right, bottom};
}

// default_value keeps the value given at construction, so it stays the same after later set_value
// calls.
CNumeric::CNumeric(FXNode* owner, const char* name, const char* label, double value, double minimum,
                   double maximum, double step, bool flag, int mode)
    : CWidget(owner, WIDGET_NUMERIC, name, label),
      value(value),
      default_value(value),
      minimum(minimum),
      maximum(maximum),
      step(step),
      flag(flag),
      mode(mode) {}

// Limits and step are stored as given; the current value is left unchanged by a change of limits.
void CNumeric::set_limits(double new_minimum, double new_maximum, double new_step) {
    minimum = new_minimum;
    maximum = new_maximum;
    step = new_step;
}

void CNumeric::set_value(double new_value) {
    value = new_value;
}

CNumeric& CNumeric::operator=(double new_value) {
    value = new_value;
    return *this;
}

// An option has no label; items is kept as one comma-separated string that get_items splits on
// demand.
COption::COption(FXNode* owner, const char* name, const char* format, const char* items, int index)
    : CWidget(owner, WIDGET_OPTION, name, ""),
      index(index),
      format_(format ? format : ""),
      items_(items ? items : "") {}

void COption::set_options(const char* items) {
    items_ = items ? items : "";
}

COption& COption::operator=(int new_index) {
    index = new_index;
    return *this;
}

// Splits on commas, strips leading spaces only and keeps empty items. Example: "a, b,,c " gives
// "a", "b", "", "c ". An empty list gives no items, while " " gives one empty item.
std::vector<std::string> COption::get_items() const {
    std::vector<std::string> items;
    if (items_.empty()) {
        return items;
    }
    size_t start = 0;
    while (true) {
        size_t comma = items_.find(',', start);
        std::string item =
            items_.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t first = item.find_first_not_of(' ');
        items.push_back(first == std::string::npos ? "" : item.substr(first));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

CText::CText(FXNode* owner, const char* name, const char* label, const char* hint)
    : CWidget(owner, WIDGET_TEXT, name, label), hint_(hint ? hint : "") {}

void CText::set_text(const char* text) {
    text_ = text ? text : "";
}

// Only part 0 exists and any other part gives null; the pointer stays valid until the next
// set_text.
const char* CText::get_text(int part) const {
    return part == 0 ? text_.c_str() : nullptr;
}

CBoolean::CBoolean(FXNode* owner, const char* name, const char* label, bool value, bool flag)
    : CWidget(owner, WIDGET_BOOLEAN, name, label), value(value), flag(flag) {}

CBoolean& CBoolean::operator=(bool new_value) {
    value = new_value;
    return *this;
}

// The third argument is ignored. Widget i goes to column i % 2 and row i / 2 from widget 0's
// top-left corner; with the defaults, widget 3 lands at origin + (126, 26) with size 120x22. Null
// entries keep their slot, so later widgets do not move up, and a null first widget cancels the
// whole layout.
void Widget_make_pairs(CWidget** widgets, int count, bool) {
    if (!widgets || count <= 0 || !widgets[0]) {
        return;
    }
    const WidgetRect origin = widgets[0]->rect;
    const int width = Widget_default_size[0];
    const int height = Widget_default_size[1];
    for (int i = 0; i < count; ++i) {
        if (widgets[i]) {
            const int left = origin.left + (i % 2) * (width + Widget_default_spacing[0]);
            const int top = origin.top + (i / 2) * (height + Widget_default_spacing[1]);
            widgets[i]->place(left, top, left + width, top + height);
        }
    }
}

// The call is recorded even with a null target, and the choice is copied while the lock is held
// and used after it is released.
bool qvFileBrowser(const char* title, CText* target, bool flag, const char* extensions) {
    std::string choice;
    {
        Lock lock(globals().mutex);
        globals().browser_calls.push_back(
            {title ? title : "", target, flag, extensions ? extensions : ""});
        choice = globals().browser_choice;
    }
    // Returns false and changes nothing when there is no target or no choice has been set.
    if (!target || choice.empty()) {
        return false;
    }
    target->set_text(choice.c_str());
    if (FXNode* owner = target->get_owner()) {
        owner->notify_control_changed(target, 3, 0.0);
    }
    return true;
}

namespace standin {

// Later qvFileBrowser calls hand out this path; an empty path makes them return false.
void set_file_browser_choice(const std::string& path) {
    Lock lock(detail::globals().mutex);
    detail::globals().browser_choice = path;
}

// Returns a copy taken under the lock, so later calls do not change it.
std::vector<FileBrowserCall> file_browser_calls() {
    Lock lock(detail::globals().mutex);
    return detail::globals().browser_calls;
}

}  // namespace standin
