#pragma once

#include "host/Controls.h"
#include "host/Image.h"
#include "host/NorvoApi.h"

struct qvColorSettings;
struct FXNodeHostState;

// Named texts the host keeps for a node (registry records and project
// datasets have the same shape).
class NORVO_API HostRecord {
public:
    HostRecord();
    virtual ~HostRecord();
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;

    // The stored text, or fallback when key is not there.
    const char* get_string(const char* key, const char* fallback = nullptr) const;
    void set_string(const char* key, const char* value);

private:
    struct Entries;
    Entries* entries_;
};

class NORVO_API RegV : public HostRecord {};
class NORVO_API DbDataset : public HostRecord {};

class NORVO_API MediaDescriptor {
public:
    virtual ~MediaDescriptor();
};

class NORVO_API DbChangeFlag {
public:
    virtual ~DbChangeFlag();
    void set_db_changed(bool changed) { db_changed_ = changed; }
    bool is_db_changed() const { return db_changed_; }

private:
    bool db_changed_ = false;
};

class NORVO_API DbIO {
public:
    virtual ~DbIO();
    virtual bool load_db(DbDataset* dataset);
};

class NORVO_API RegIO {
public:
    virtual ~RegIO();
    virtual bool read_reg(RegV* record);
    virtual bool write_reg(RegV* record);
    bool load_reg(RegV* record) { return read_reg(record); }
};

// An effect node of the host. The host owns the node's controls and stores
// and restores their values itself.
class NORVO_API FXNode : public MediaDescriptor, public DbChangeFlag, public DbIO, public RegIO {
public:
    FXNode();
    ~FXNode() override;
    FXNode(const FXNode&) = delete;
    FXNode& operator=(const FXNode&) = delete;

    // The slots plug-ins override, in table order.
    virtual const char* get_display_name();
    virtual bool get_size(int& width, int& height);
    virtual void get_format(int& a, int& b);
    virtual double get_fps();
    virtual double get_aspect();
    virtual int get_node_kind();
    virtual void get_input_info(int& a, int& b);
    virtual bool resolve_inputs();
    virtual void notify_input_changed(int input);
    virtual const char* get_output_extension();
    virtual const char* get_output_format(int& a, int& b);
    virtual void notify_output_changed();
    // inputs holds two images, either may be null.
    virtual int process_frame(double time, _image_str** inputs, _image_str* output);
    virtual bool setup_controls(CWidget* parent, int tabs);
    virtual bool notify_control_changed(CWidget* control, int kind, double value);
    virtual void context_select();
    virtual void context_deselect();
    virtual bool draw_overlay();
    virtual bool redraw_overlay();
    virtual bool overlay_event(int event, double x, double y);

    // Saved state: the value of every named control.
    bool load_db(DbDataset* dataset) override;
    bool read_reg(RegV* record) override;
    bool write_reg(RegV* record) override;

    char node_type_id[64];

    void set_name(const char* name);
    const char* get_name() const;
    void set_filenamespec(const char* spec);
    const char* get_filenamespec() const;
    void set_size(int width, int height);
    void set_aspect(double aspect);
    void invalidate_range(int first, int last);
    void set_ovl_update_pending();

    // The node connected to an input, or null.
    FXNode* get_input(int input) const;
    unsigned get_flags(int word) const;
    void set_flags(int word, unsigned flags);
    unsigned get_input_mode(int input) const;
    double get_input_slip(int input) const;
    bool color_settings_valid_at(double time) const;
    const qvColorSettings* get_colorsettings_at(double time) const;
    // Names of the project, group and construct the node belongs to; each may be null.
    const char* get_project_name() const;
    const char* get_group_name() const;
    const char* get_construct_name() const;

    // The control factory; controls are laid out in creation order.
    CWidget* Label(const char* text, const char* second);
    COption* Option(const char* name, const char* format, const char* items, int index);
    CNumeric* Numeric(const char* name, const char* label, double value, double minimum,
                      double maximum, double step, bool flag, int mode);
    CText* Text(const char* name, const char* label, const char* hint);
    CBoolean* Boolean(const char* name, const char* label, bool value, bool flag);
    CWidget* Action(const char* name, const char* label);
    void NextRow();
    void add_group(const char* name);
    void leave_group();

    FXNodeHostState* host_state() const { return host_; }

private:
    FXNodeHostState* host_;
};

// Makes a node known to the host's node list.
NORVO_API bool FXNode_register(FXNode* node);
// The host's reader node for a written clip.
NORVO_API FXNode* FXNode_create_aaf_node(const char* path);
