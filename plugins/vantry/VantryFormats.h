#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/qv_vector.h"

// The named target formats every reframing node of the process offers, kept
// in the formats file one format a line.
class VantryFormats {
public:
    struct format_str {
        char name[32];
        int32_t width;
        int32_t height;
        double aspect;
        int32_t x0;
        int32_t y0;
        int32_t x1;
        int32_t y1;
        double scaleX;
        double scaleY;
    };

    // Accepted sizes: those the node's size controls allow.
    static constexpr int32_t minimum_size = 1;
    static constexpr int32_t maximum_size = 16384;
    static constexpr double maximum_aspect = 5.0;
    // Accepted scales (percentages): those the node's scale controls can
    // ever allow, the smallest step up to 65535 pixels from a 1-pixel input.
    static constexpr double minimum_scale = 0.001;
    static constexpr double maximum_scale = 65535.0 * 100;

    // The list of the process and its user count; the first node creates it,
    // the last one deletes it.
    static std::unique_ptr<VantryFormats> instance;
    static int users;

    VantryFormats() = default;
    ~VantryFormats();
    VantryFormats(const VantryFormats&) = delete;
    VantryFormats& operator=(const VantryFormats&) = delete;

    // True when the list holds at least one format afterwards.
    bool read_file(const char* path);
    // Adds the valid lines of an open file as read_file does, in time linear
    // in the number of lines.
    void read_stream(std::FILE* file);
    // Replaces the file with one written from the list (an empty list
    // empties it): a new file is written beside it and renamed over it, so a
    // failed write leaves the old file whole. False, with the reason in
    // `why` when given, on failure. The new files that saves of processes
    // now gone left beside it are removed first.
    bool write_file(const char* path, std::string* why = nullptr) const;
    // The lines of the file; false when a line could not be written.
    bool write_stream(std::FILE* file) const;

    bool add_unique(const format_str& record);
    bool add(const char* name, int width, int height, double aspect, int x0, int y0, int x1, int y1,
             double scaleX, double scaleY);
    void add_builtins();
    bool remove(int index);

    // The "fmt" items: every name and "Custom"; null when no memory can be had.
    const char* option_list();
    // The highest index of a format matching the values, else the count (the
    // "Custom" item).
    int find(int width, int height, double aspect, int x0, int y0, int x1, int y1, double scaleX,
             double scaleY) const;

    int count() const { return int(formats_.count); }
    const format_str& at(int index) const { return formats_[uint32_t(index)]; }

    // One line of the file (at most 255 characters); false when the line is a
    // comment or not a valid format. A blanking window beyond the size is
    // brought within it, as the blanking controls would.
    static bool parse_line(const char* line, format_str& record);
    static bool equal(const format_str& a, const format_str& b);
    // Scale factors of 1.0 mean the node's scale mode decides.
    static bool fixes_scale(const format_str& record);

private:
    void drop_option_text();
    // Free places for at least that many more records (or a great many), when they can be had.
    void make_room(size_t records);

    qv_vector<format_str> formats_;
    char* option_text_ = nullptr;
};
