#include "host/FXNode.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string>

#include "host/SequentialOutputNode.h"
#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

// The map sits behind a pointer that HostRecord creates in its constructor and deletes in its
// destructor.
struct HostRecord::Entries {
    std::map<std::string, std::string> values;
};

HostRecord::HostRecord() : entries_(new Entries) {}
HostRecord::~HostRecord() {
    delete entries_;
}

// The returned pointer points into the stored string, so it stays valid only until that key is set
// again or the record is destroyed.
const char* HostRecord::get_string(const char* key, const char* fallback) const {
    if (!key) {
        return fallback;
    }
    auto found = entries_->values.find(key);
    return found == entries_->values.end() ? fallback : found->second.c_str();
}

// A null value is stored as "", so a later get_string returns "" rather than the fallback. A null
// key is ignored.
void HostRecord::set_string(const char* key, const char* value) {
    if (key) {
        entries_->values[key] = value ? value : "";
    }
}

MediaDescriptor::~MediaDescriptor() = default;
DbChangeFlag::~DbChangeFlag() = default;
DbIO::~DbIO() = default;
bool DbIO::load_db(DbDataset*) {
    return false;
}
RegIO::~RegIO() = default;
bool RegIO::read_reg(RegV*) {
    return false;
}
bool RegIO::write_reg(RegV*) {
    return false;
}

namespace {

// to_chars with no format gives the shortest form that reads back exactly, independent of locale:
// 3 becomes "3" and 0.5 becomes "0.5".
std::string number_text(double value) {
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Restores every control that the record names; numbers are read in the C
// locale whatever the process locale is.
bool restore_controls(FXNodeHostState* state, const HostRecord* record) {
    if (!record) {
        return false;
    }
    for (const auto& widget : state->widgets) {
        // A control the record does not name keeps its current value.
        const char* stored = record->get_string(widget->get_name());
        if (!stored) {
            continue;
        }
        double number = 0.0;
        // Only a leading number has to parse: "2x" reads as 2, while "abc" is not a number. Text
        // controls take the stored string whether or not it parses.
        const bool is_number =
            std::from_chars(stored, stored + std::strlen(stored), number).ec == std::errc();
        switch (widget->get_kind()) {
            case WIDGET_NUMERIC:
                if (is_number) {
                    static_cast<CNumeric*>(widget.get())->value = number;
                }
                break;
            case WIDGET_OPTION:
                // The index is bounded before the conversion to int so that large or negative
                // values cannot overflow. Fractions are truncated, so 2.7 becomes 2.
                if (is_number && number >= 0.0 && number <= 1e6) {
                    static_cast<COption*>(widget.get())->index = int(number);
                }
                break;
            case WIDGET_BOOLEAN:
                // Any non-zero number checks the box, so "0.5" gives true.
                if (is_number) {
                    static_cast<CBoolean*>(widget.get())->value = number != 0.0;
                }
                break;
            case WIDGET_TEXT:
                static_cast<CText*>(widget.get())->set_text(stored);
                break;
            default:
                break;
        }
    }
    return true;
}

// Writes numeric, option, boolean and text controls in the forms restore_controls reads back: an
// option index of 3 becomes "3", and a check box becomes "1" or "0". Labels, actions and other
// kinds are not stored. A null record returns false.
bool store_controls(const FXNodeHostState* state, HostRecord* record) {
    if (!record) {
        return false;
    }
    for (const auto& widget : state->widgets) {
        switch (widget->get_kind()) {
            case WIDGET_NUMERIC:
                record->set_string(
                    widget->get_name(),
                    number_text(static_cast<CNumeric*>(widget.get())->value).c_str());
                break;
            case WIDGET_OPTION:
                record->set_string(widget->get_name(),
                                   number_text(static_cast<COption*>(widget.get())->index).c_str());
                break;
            case WIDGET_BOOLEAN:
                record->set_string(widget->get_name(),
                                   static_cast<CBoolean*>(widget.get())->value ? "1" : "0");
                break;
            case WIDGET_TEXT:
                record->set_string(widget->get_name(),
                                   static_cast<CText*>(widget.get())->get_text(0));
                break;
            default:
                break;
        }
    }
    return true;
}

// This check guards every index into inputs, input_mode and input_slip.
bool valid_input(int input) {
    return input >= 0 && input < FXNodeHostState::max_inputs;
}

}  // namespace

// Size and aspect are copied under the lock, so set_default_node_format affects only nodes
// constructed after it.
FXNode::FXNode() : host_(new FXNodeHostState) {
    std::memset(node_type_id, 0, sizeof node_type_id);
    Lock lock(globals().mutex);
    host_->width = globals().node_width;
    host_->height = globals().node_height;
    host_->aspect = globals().node_aspect;
}

// The node is removed from the registered list, every copy of it, before its state is freed, so
// registered_nodes does not return a destroyed node.
FXNode::~FXNode() {
    {
        Lock lock(globals().mutex);
        auto& registered = globals().registered;
        registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
    }
    delete host_;
}

const char* FXNode::get_display_name() {
    return host_->name.c_str();
}

bool FXNode::get_size(int& width, int& height) {
    width = host_->width;
    height = host_->height;
    return true;
}

void FXNode::get_format(int& a, int& b) {
    a = 4;
    b = 0;
}

double FXNode::get_fps() {
    return 25.0;
}
double FXNode::get_aspect() {
    return host_->aspect;
}
int FXNode::get_node_kind() {
    return 0;
}

void FXNode::get_input_info(int& a, int& b) {
    a = 1;
    b = 1;
}

bool FXNode::resolve_inputs() {
    return true;
}
void FXNode::notify_input_changed(int) {}
const char* FXNode::get_output_extension() {
    return "";
}

// Fills a and b through get_format and returns the output extension.
const char* FXNode::get_output_format(int& a, int& b) {
    get_format(a, b);
    return get_output_extension();
}

void FXNode::notify_output_changed() {}
int FXNode::process_frame(double, _image_str**, _image_str*) {
    return 0;
}

// Lays the controls out row by row in creation order.
bool FXNode::setup_controls(CWidget*, int) {
    // Each control gets a cell of the default size. Its left edge advances by width plus spacing,
    // and next_row resets left and moves top down one row. With a width of 100 and a spacing of
    // 10, the second control in a row starts at 110. Group steps have no widget and do not move
    // the position.
    const int width = Widget_default_size[0];
    const int height = Widget_default_size[1];
    int left = 0;
    int top = 0;
    for (const standin::ControlStep& step : host_->steps) {
        if (step.step == standin::Step::next_row) {
            left = 0;
            top += height + Widget_default_spacing[1];
        } else if (step.widget) {
            step.widget->place(left, top, left + width, top + height);
            left += width + Widget_default_spacing[0];
        }
    }
    return true;
}

// Every call is recorded and the result is always true, so standin::change reports true for any
// control it finds.
bool FXNode::notify_control_changed(CWidget* control, int kind, double value) {
    host_->notifications.push_back({control, kind, value});
    return true;
}

void FXNode::context_select() {}
void FXNode::context_deselect() {}
bool FXNode::draw_overlay() {
    return false;
}
bool FXNode::redraw_overlay() {
    return false;
}
bool FXNode::overlay_event(int, double, double) {
    return false;
}

// load_db and read_reg both restore controls from the record, while write_reg stores them into it.
bool FXNode::load_db(DbDataset* dataset) {
    return restore_controls(host_, dataset);
}
bool FXNode::read_reg(RegV* record) {
    return restore_controls(host_, record);
}
bool FXNode::write_reg(RegV* record) {
    return store_controls(host_, record);
}

// A null name is stored as "".
void FXNode::set_name(const char* name) {
    host_->name = name ? name : "";
}
const char* FXNode::get_name() const {
    return host_->name.c_str();
}
void FXNode::set_filenamespec(const char* spec) {
    host_->filenamespec = spec ? spec : "";
}
const char* FXNode::get_filenamespec() const {
    return host_->filenamespec.c_str();
}

void FXNode::set_size(int width, int height) {
    host_->width = width;
    host_->height = height;
}

void FXNode::set_aspect(double aspect) {
    host_->aspect = aspect;
}
// Ranges are kept in call order, with no merging or deduplication.
void FXNode::invalidate_range(int first, int last) {
    host_->invalidations.push_back({first, last});
}
void FXNode::set_ovl_update_pending() {
    ++host_->overlay_updates;
}

FXNode* FXNode::get_input(int input) const {
    return valid_input(input) ? host_->inputs[input] : nullptr;
}

// There are four flag words. An out-of-range word reads as 0, and writes to it are ignored.
unsigned FXNode::get_flags(int word) const {
    return word >= 0 && word < 4 ? host_->flags[word] : 0;
}

void FXNode::set_flags(int word, unsigned flags) {
    if (word >= 0 && word < 4) {
        host_->flags[word] = flags;
    }
}

unsigned FXNode::get_input_mode(int input) const {
    return valid_input(input) ? host_->input_mode[input] : 0;
}

double FXNode::get_input_slip(int input) const {
    return valid_input(input) ? host_->input_slip[input] : 0.0;
}

// The range is inclusive and applies only after set_color_settings. With first 0 and last 10, time
// 10 is valid and 10.5 is not.
bool FXNode::color_settings_valid_at(double time) const {
    return host_->has_colors && time >= host_->colors.first && time <= host_->colors.last;
}

const qvColorSettings* FXNode::get_colorsettings_at(double time) const {
    return color_settings_valid_at(time) ? &host_->colors : nullptr;
}

namespace {
// which selects project (0), group (1) or construct (2). The result is null unless set_node_names
// was given a non-null name for that slot.
const char* node_name(const FXNodeHostState* state, int which) {
    return state->has_names[which] ? state->names[which].c_str() : nullptr;
}
}  // namespace

const char* FXNode::get_project_name() const {
    return node_name(host_, 0);
}
const char* FXNode::get_group_name() const {
    return node_name(host_, 1);
}
const char* FXNode::get_construct_name() const {
    return node_name(host_, 2);
}

namespace {

// The step list gets the raw pointer and the label, and the widgets list takes ownership, so both
// lists follow creation order. The returned pointer stays valid until the node is destroyed.
template <class Widget, class... Arguments>
Widget* add_widget(FXNodeHostState* state, standin::Step step, Arguments&&... arguments) {
    auto widget = std::make_unique<Widget>(std::forward<Arguments>(arguments)...);
    Widget* result = widget.get();
    state->steps.push_back({step, result, result->get_label()});
    state->widgets.push_back(std::move(widget));
    return result;
}

}  // namespace

// A label gets an empty name, and control() skips labels by kind.
CWidget* FXNode::Label(const char* text, const char*) {
    return add_widget<CWidget>(host_, standin::Step::label, this, WIDGET_LABEL, "", text);
}

COption* FXNode::Option(const char* name, const char* format, const char* items, int index) {
    return add_widget<COption>(host_, standin::Step::option, this, name, format, items, index);
}

CNumeric* FXNode::Numeric(const char* name, const char* label, double value, double minimum,
                          double maximum, double step, bool flag, int mode) {
    return add_widget<CNumeric>(host_, standin::Step::numeric, this, name, label, value, minimum,
                                maximum, step, flag, mode);
}

CText* FXNode::Text(const char* name, const char* label, const char* hint) {
    return add_widget<CText>(host_, standin::Step::text, this, name, label, hint);
}

CBoolean* FXNode::Boolean(const char* name, const char* label, bool value, bool flag) {
    return add_widget<CBoolean>(host_, standin::Step::boolean, this, name, label, value, flag);
}

CWidget* FXNode::Action(const char* name, const char* label) {
    return add_widget<CWidget>(host_, standin::Step::action, this, WIDGET_ACTION, name, label);
}

// Layout steps carry no widget, so setup_controls and control() pass over them.
void FXNode::NextRow() {
    host_->steps.push_back({standin::Step::next_row, nullptr, ""});
}

void FXNode::add_group(const char* name) {
    host_->steps.push_back({standin::Step::add_group, nullptr, name ? name : ""});
}

void FXNode::leave_group() {
    host_->steps.push_back({standin::Step::leave_group, nullptr, ""});
}

// A null node is rejected. Nothing checks for duplicates, so a node can be registered twice. Its
// destructor removes every entry.
bool FXNode_register(FXNode* node) {
    if (!node) {
        return false;
    }
    Lock lock(globals().mutex);
    globals().registered.push_back(node);
    return true;
}

// The new node is owned by the caller and is not registered. A null path returns null.
FXNode* FXNode_create_aaf_node(const char* path) {
    if (!path) {
        return nullptr;
    }
    FXNode* node = new FXNode;
    node->set_filenamespec(path);
    return node;
}

IBuffer::~IBuffer() = default;

SequentialOutputNode::SequentialOutputNode() = default;
SequentialOutputNode::~SequentialOutputNode() = default;
bool SequentialOutputNode::DeleteOutputFiles() {
    return false;
}
track* SequentialOutputNode::GetInputTrack(const char*) {
    return nullptr;
}
bool SequentialOutputNode::FreeInputTrack(track*) {
    return false;
}
bool SequentialOutputNode::StartOutput() {
    return false;
}
void SequentialOutputNode::StopOutput() {}
bool SequentialOutputNode::OpenTrack(const char*, int, TimeCode*, const char*, TimeCode*,
                                     const char*) {
    return false;
}
void SequentialOutputNode::CloseTrack() {}
bool SequentialOutputNode::WriteFrame(int, IBuffer*) {
    return false;
}
FXNode* SequentialOutputNode::CreateInputNode(const char* path) {
    return FXNode_create_aaf_node(path);
}
void SequentialOutputNode::Close() {
    FreeFileTableTracks();
}
void SequentialOutputNode::FreeFileTableTracks() {}

namespace standin {

std::vector<FXNode*> registered_nodes() {
    Lock lock(detail::globals().mutex);
    return detail::globals().registered;
}

// The source, which may be null, is stored before the node is told, so notify_input_changed sees
// the new connection. A null node or an out-of-range input does nothing.
void connect_input(FXNode* node, int input, FXNode* source) {
    if (node && valid_input(input)) {
        node->host_state()->inputs[input] = source;
        node->notify_input_changed(input);
    }
}

// The size is set first, so notify_output_changed sees the new size.
void change_output_size(FXNode* node, int width, int height) {
    node->set_size(width, height);
    node->notify_output_changed();
}

void set_input_mode(FXNode* node, int input, unsigned mode) {
    if (valid_input(input)) {
        node->host_state()->input_mode[input] = mode;
    }
}

void set_input_slip(FXNode* node, int input, double slip) {
    if (valid_input(input)) {
        node->host_state()->input_slip[input] = slip;
    }
}

void set_color_settings(FXNode* node, double first, double last) {
    node->host_state()->has_colors = true;
    node->host_state()->colors = {first, last};
}

// A null name records that the host has no name for that slot and stores "".
void set_node_names(FXNode* node, const char* project, const char* group, const char* construct) {
    const char* names[3] = {project, group, construct};
    for (int which = 0; which < 3; ++which) {
        node->host_state()->has_names[which] = names[which] != nullptr;
        node->host_state()->names[which] = names[which] ? names[which] : "";
    }
}

// Returns a copy, which later calls do not change.
std::vector<Notification> base_notifications(FXNode* node) {
    return node->host_state()->notifications;
}

std::vector<std::pair<int, int>> invalidated_ranges(FXNode* node) {
    return node->host_state()->invalidations;
}

int overlay_update_requests(FXNode* node) {
    return node->host_state()->overlay_updates;
}

// Clears only the recorded calls, leaving controls and layout steps in place.
void clear_node_records(FXNode* node) {
    node->host_state()->notifications.clear();
    node->host_state()->invalidations.clear();
    node->host_state()->overlay_updates = 0;
}

std::vector<ControlStep> control_steps(FXNode* node) {
    return node->host_state()->steps;
}

// A linear search in creation order in which the first match wins and labels are excluded.
CWidget* control(FXNode* node, const std::string& name) {
    for (const auto& widget : node->host_state()->widgets) {
        if (widget->get_kind() != WIDGET_LABEL && name == widget->get_name()) {
            return widget.get();
        }
    }
    return nullptr;
}

namespace {
template <class Widget>
Widget* control_of_kind(FXNode* node, const std::string& name, WidgetKind kind) {
    CWidget* widget = control(node, name);
    return widget && widget->get_kind() == kind ? static_cast<Widget*>(widget) : nullptr;
}
}  // namespace

CNumeric* numeric(FXNode* node, const std::string& name) {
    return control_of_kind<CNumeric>(node, name, WIDGET_NUMERIC);
}

COption* option(FXNode* node, const std::string& name) {
    return control_of_kind<COption>(node, name, WIDGET_OPTION);
}

CText* text(FXNode* node, const std::string& name) {
    return control_of_kind<CText>(node, name, WIDGET_TEXT);
}

// Numeric, option and boolean values are assigned through the control's own assignment operator;
// an option value of 2.9 becomes index 2. Other kinds keep their state, and a text changes only
// through change_text. The node is still notified with the given value and kind.
bool change(FXNode* node, const std::string& name, double value, int kind) {
    CWidget* widget = control(node, name);
    if (!widget) {
        return false;
    }
    switch (widget->get_kind()) {
        case WIDGET_NUMERIC:
            *static_cast<CNumeric*>(widget) = value;
            break;
        case WIDGET_OPTION:
            *static_cast<COption*>(widget) = int(value);
            break;
        case WIDGET_BOOLEAN:
            *static_cast<CBoolean*>(widget) = value != 0.0;
            break;
        default:
            break;
    }
    return node->notify_control_changed(widget, kind, value);
}

// Only text controls qualify. The notification carries the value 0.0, because the new content is
// in the control itself.
bool change_text(FXNode* node, const std::string& name, const std::string& value, int kind) {
    CText* widget = text(node, name);
    if (!widget) {
        return false;
    }
    widget->set_text(value.c_str());
    return node->notify_control_changed(widget, kind, 0.0);
}

}  // namespace standin
