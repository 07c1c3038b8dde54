#pragma once

#include <string>
#include <vector>

#include "host/NorvoApi.h"

class FXNode;

struct WidgetRect {
    int left;
    int top;
    int right;
    int bottom;
};

enum WidgetKind {
    WIDGET_LABEL,
    WIDGET_OPTION,
    WIDGET_NUMERIC,
    WIDGET_TEXT,
    WIDGET_BOOLEAN,
    WIDGET_ACTION
};

// The only numeric style the plug-ins ask for.
constexpr int NUMERIC_NORMAL = 0;

// A control of a node's panel. The host owns every control; a node keeps
// pointers that stay valid until the node is destroyed.
class NORVO_API CWidget {
public:
    CWidget(FXNode* owner, WidgetKind kind, const char* name, const char* label);
    virtual ~CWidget();
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    void place(int left, int top, int right, int bottom);
    void enable() { enabled_ = true; }
    void disable() { enabled_ = false; }
    bool is_enabled() const { return enabled_; }

    FXNode* get_owner() const { return owner_; }
    WidgetKind get_kind() const { return kind_; }
    const char* get_name() const { return name_.c_str(); }
    const char* get_label() const { return label_.c_str(); }

    unsigned flags = 0;
    WidgetRect rect{0, 0, 0, 0};

private:
    FXNode* owner_;
    WidgetKind kind_;
    std::string name_;
    std::string label_;
    bool enabled_ = true;
};

class NORVO_API CNumeric : public CWidget {
public:
    CNumeric(FXNode* owner, const char* name, const char* label, double value, double minimum,
             double maximum, double step, bool flag, int mode);

    void set_limits(double minimum, double maximum, double step);
    void set_value(double value);
    CNumeric& operator=(double value);

    double value;
    double default_value;
    double minimum;
    double maximum;
    double step;
    bool flag;
    int mode;
    // A further host setting of the control.
    double extra_setting = 0.0;
};

// A choice among comma-separated items (blanks after a comma are not part of
// the next item); the format shows the chosen item in place of %s.
class NORVO_API COption : public CWidget {
public:
    COption(FXNode* owner, const char* name, const char* format, const char* items, int index);

    void set_options(const char* items);
    COption& operator=(int index);

    const char* get_format() const { return format_.c_str(); }
    const char* get_options() const { return items_.c_str(); }
    std::vector<std::string> get_items() const;

    int index;

private:
    std::string format_;
    std::string items_;
};

class NORVO_API CText : public CWidget {
public:
    CText(FXNode* owner, const char* name, const char* label, const char* hint);

    void set_text(const char* text);
    // Index 0 is the text itself; the stand-in has no others.
    const char* get_text(int part) const;
    const char* get_hint() const { return hint_.c_str(); }

private:
    std::string text_;
    std::string hint_;
};

class NORVO_API CBoolean : public CWidget {
public:
    CBoolean(FXNode* owner, const char* name, const char* label, bool value, bool flag);
    CBoolean& operator=(bool value);

    bool value;
    bool flag;
};

// Width and height of a control, and the gaps between controls, in the
// host's layout.
NORVO_API extern int Widget_default_size[2];
NORVO_API extern int Widget_default_spacing[2];

// Lays controls out two to a row.
NORVO_API void Widget_make_pairs(CWidget** widgets, int count, bool flag);

// Lets the user pick a file; the chosen path goes into target, which is then
// reported to its node as a committed change (kind 3).
NORVO_API bool qvFileBrowser(const char* title, CText* target, bool flag, const char* extensions);
