#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct export_format_str;

// What goes into the two media descriptions of one output file besides the row.
struct MediaDescriptionInput {
    const export_format_str* row = nullptr;
    int component_bits = 0;
    // Printed timecodes and names; null when the host gave none.
    const char* start_timecode = nullptr;
    const char* tape_name = nullptr;
    const char* sound_timecode = nullptr;
    const char* sound_roll_name = nullptr;
    bool has_audio_source = false;
    int audio_channels = 0;  // enabled channels
    int audio_bits = 16;
    double audio_rate = 48000.0;
    const char* project_name = nullptr;
    const char* group_name = nullptr;
    const char* construct_name = nullptr;
};

// The AmtMediaAttributes text of the media to write, and of the samples handed over. Both are
// ISO-8859-1; names are escaped for XML and brought into Latin-1.
std::string compressed_description(const MediaDescriptionInput& input);
std::string uncompressed_description(const MediaDescriptionInput& input);

// A name as XML character data in ISO-8859-1: the five XML specials become entities, UTF-8
// sequences become their Latin-1 character, and what Latin-1 or XML cannot hold becomes '?'.
std::string xml_latin1_text(const char* name);

// Writes both texts, each with its NUL, to area; false when they do not fit in size bytes.
bool write_descriptions(uint8_t* area, size_t size, const std::string& compressed,
                        const std::string& uncompressed);
