/*
 * Builds the two XML descriptions of an export's format, compressed and uncompressed, and packs
 * them into one buffer. Both texts take their format from the export_format_str row that input
 * points at and share the same audio lines. Every caller-given name passes through
 * xml_latin1_text, which decodes UTF-8, escapes XML's special characters and narrows the result to
 * Latin-1 to match the ISO-8859-1 head. write_descriptions then copies the compressed and
 * uncompressed texts, each NUL-terminated, back to back.
 */
#include "castrel/CastrelDescriptions.h"

#include <cstring>

#include "castrel/CastrelFormats.h"

namespace {

constexpr const char* xml_head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n";

void line(std::string& text, const char* before, const std::string& value, const char* after) {
    text += before;
    text += value;
    text += after;
}

// The three audio lines, the same in both texts.
void audio_lines(std::string& text, const MediaDescriptionInput& input) {
    // Without an audio source or channels, fixed values are written: 0 tracks, 16 bits, 48000.
    if (input.has_audio_source && input.audio_channels > 0) {
        line(text, "\t<audioTracks>", std::to_string(input.audio_channels), "</audioTracks>\n");
        line(text, "\t<audioBits>", std::to_string(input.audio_bits), "</audioBits>\n");
        line(text, "\t<audioBitRate>", std::to_string(static_cast<long long>(input.audio_rate)),
             "</audioBitRate>\n");
    } else {
        text += "\t<audioTracks>0</audioTracks>\n";
        text += "\t<audioBits>16</audioBits>\n";
        text += "\t<audioBitRate>48000</audioBitRate>\n";
    }
    text += "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n";
}

// Decodes one UTF-8 sequence at text; answers its length, or 0 when it is not well formed.
size_t utf8_sequence(const unsigned char* text, uint32_t& code) {
    // Lead bytes C0 and C1 are excluded because they could only start overlong two-byte forms, and
    // F5 to FF because they would decode above 0x10FFFF.
    const unsigned char lead = text[0];
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        // A terminating NUL fails this test, so decoding never reads past the end of the string.
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        // For E2 82 AC, the lead gives 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
        // 0x20AC.
        code = (code << 6) | (text[i] & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so it is not well formed.
    return code >= smallest[length] && code <= 0x10FFFF ? length : 0;
}

}  // namespace

std::string xml_latin1_text(const char* name) {
    std::string text;
    // A null name gives an empty text.
    if (!name) {
        return text;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; bytes[i] != 0;) {
        // ASCII bytes are taken as they are; a byte from 0x80 up must start a well-formed
        // sequence.
        uint32_t code = bytes[i];
        size_t length = 1;
        if (code >= 0x80) {
            length = utf8_sequence(bytes + i, code);
            if (length == 0) {
                // Not UTF-8: one byte that stands for nothing we can name.
                length = 1;
                code = '?';
            }
        }
        i += length;
        switch (code) {
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '&':
                text += "&amp;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                // XML 1.0 holds no control characters but tab, newline and return; Latin-1
                // ends at 0xFF, and 0x80-0x9F are controls there too.
                if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
                    (code >= 0x7F && code <= 0x9F) || code > 0xFF) {
                    code = '?';
                }
                // Code points up to 0xFF are stored as their Latin-1 byte. C3 A9 decodes to 0xE9
                // and becomes the single byte 0xE9, while 0x20AC from E2 82 AC is above 0xFF and
                // becomes '?'.
                text += static_cast<char>(code);
                break;
        }
    }
    return text;
}

std::string compressed_description(const MediaDescriptionInput& input) {
    // input.row must be non-null, since it is dereferenced here without a check.
    const export_format_str& row = *input.row;
    std::string text = xml_head;
    text += "<AmtMediaAttributes>\n";
    text += "\t<format>\n";
    text += "\t\t<mediaFormat>Compressed</mediaFormat>\n";
    line(text, "\t\t<signalStandard>", row.signal_standard, "</signalStandard>\n");
    text += row.drop_frame ? "\t\t<dropFrame>kAVXTrue</dropFrame>\n"
                           : "\t\t<dropFrame>kAVXFalse</dropFrame>\n";
    line(text, "\t\t<compressionType>", row.compression_type, "</compressionType>\n");
    // The DNxHD rate line appears only for rows with a positive rate.
    if (row.dnxhd_mbits > 0) {
        line(text, "\t\t<dnxhdMbitsPerSecond>", std::to_string(row.dnxhd_mbits),
             "</dnxhdMbitsPerSecond>\n");
    }
    if (input.component_bits > 0) {
        line(text, "\t\t<dnxhdComponentBits>", std::to_string(row.component_bits),
             "</dnxhdComponentBits>\n");
    }
    text += "\t</format>\n";
    if (input.start_timecode) {
        line(text, "\t<timecode>", xml_latin1_text(input.start_timecode), "</timecode>\n");
    } else {
        // Without a start timecode the clip starts at 01:00:00:00.
        text += "\t<timecode>01:00:00:00</timecode>\n";
    }
    line(text, "\t<bitRateMode>", row.bit_rate_mode, "</bitRateMode>\n");
    line(text, "\t<framesPerSecond>", frame_rate_name(row.frames_per_second),
         "</framesPerSecond>\n");
    // Interlaced rows store one field's height, so 1080 becomes 540.
    line(text, "\t<storedHeight>", std::to_string(row.interlaced ? row.height / 2 : row.height),
         "</storedHeight>\n");
    line(text, "\t<storedWidth>", std::to_string(row.width), "</storedWidth>\n");
    audio_lines(text, input);
    if (input.tape_name) {
        line(text, "\t<tapeName>", xml_latin1_text(input.tape_name), "</tapeName>\n");
    }
    // The sound block needs an audio source and at least one of the roll name and the timecode;
    // only the ones given are written.
    if (input.has_audio_source && (input.sound_timecode || input.sound_roll_name)) {
        text += "\t<soundAttributes>\n";
        if (input.sound_roll_name) {
            line(text, "\t\t<soundRollName>", xml_latin1_text(input.sound_roll_name),
                 "</soundRollName>\n");
        }
        if (input.sound_timecode) {
            line(text, "\t\t<soundTimecode>", xml_latin1_text(input.sound_timecode),
                 "</soundTimecode>\n");
        }
        text += "\t</soundAttributes>\n";
    }
    text += "\t<extendedAttributes>\n";
    if (input.project_name) {
        // The project name is escaped once and written under both _PJ and Project.
        const std::string project = xml_latin1_text(input.project_name);
        line(text, "\t\t<_PJ>", project, "</_PJ>\n");
        line(text, "\t\t<Project>", project, "</Project>\n");
    }
    if (input.group_name) {
        line(text, "\t\t<Group>", xml_latin1_text(input.group_name), "</Group>\n");
    }
    if (input.construct_name) {
        line(text, "\t\t<Construct>", xml_latin1_text(input.construct_name), "</Construct>\n");
    }
    text += "\t</extendedAttributes>\n";
    text += "</AmtMediaAttributes>";
    return text;
}

std::string uncompressed_description(const MediaDescriptionInput& input) {
    const export_format_str& row = *input.row;
    // Rows of 600 lines or more take the 709 colour space and signal-standard raster geometry;
    // smaller rows take 601 and the canonical geometry.
    const bool high = row.height >= 600;
    std::string text = xml_head;
    text += "<AmtMediaAttributes>\n";
    text += "\t<format>\n";
    text += "\t\t<mediaFormat>Uncompressed</mediaFormat>\n";
    line(text, "\t\t<signalStandard>", row.signal_standard, "</signalStandard>\n");
    text += high ? "\t\t<colorSpace>CS_YCbCr_709</colorSpace>\n"
                 : "\t\t<colorSpace>CS_YCbCr_601</colorSpace>\n";
    text += "\t\t<colorComponentOrder>CCO_CbYCrY_NoA</colorComponentOrder>\n";
    text += "\t\t<chromaSubSampling>CSS_4220</chromaSubSampling>\n";
    text += "\t\t<resolution>RS_FULL</resolution>\n";
    // Only 10-bit components use the 16-bit container; any other value, 0 included, gives 8-bit.
    text += input.component_bits == 10
                ? "\t\t<componentDataFormat>CT_USHORT_10_6</componentDataFormat>\n"
                : "\t\t<componentDataFormat>CT_UCHAR</componentDataFormat>\n";
    text += "\t\t<crtRange>CRT_VideoRange</crtRange>\n";
    if (!row.interlaced) {
        text += "\t\t<bufferFieldOrder>BFO_Progressive</bufferFieldOrder>\n";
    } else if (row.height >= 500) {
        text += "\t\t<bufferFieldOrder>BFO_Merged_F1_First</bufferFieldOrder>\n";
    } else {
        text += "\t\t<bufferFieldOrder>BFO_Merged_F2_First</bufferFieldOrder>\n";
    }
    text += "\t\t<bufferLineOrientation>BLO_Top_Bot</bufferLineOrientation>\n";
    text += high ? "\t\t<rasterGeometry>RGT_SignalStandard</rasterGeometry>\n"
                 : "\t\t<rasterGeometry>RGT_ComposerCanonical</rasterGeometry>\n";
    text += "\t\t<isAlphaPresent>kAVXFalse</isAlphaPresent>\n";
    text += "\t\t<alignment>16</alignment>\n";
    text += "\t\t<isAlpha0Transparent>kAVXBool_Max</isAlpha0Transparent>\n";
    text += "\t</format>\n";
    text += "\t<timecode>00:00:00:00</timecode>\n";
    text += "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n";
    line(text, "\t<framesPerSecond>", frame_rate_name(row.frames_per_second),
         "</framesPerSecond>\n");
    // Unlike the compressed text, this one stores the full frame height even when the row is
    // interlaced.
    line(text, "\t<storedHeight>", std::to_string(row.height), "</storedHeight>\n");
    line(text, "\t<storedWidth>", std::to_string(row.width), "</storedWidth>\n");
    audio_lines(text, input);
    text += "\t<extendedAttributes></extendedAttributes>\n";
    text += "</AmtMediaAttributes>";
    return text;
}

bool write_descriptions(uint8_t* area, size_t size, const std::string& compressed,
                        const std::string& uncompressed) {
    // Counts both terminators, so texts of 300 and 200 bytes need 502.
    const size_t needed = compressed.size() + 1 + uncompressed.size() + 1;
    // A null or too-small area is left unwritten and false is returned.
    if (!area || needed > size) {
        return false;
    }
    std::memcpy(area, compressed.c_str(), compressed.size() + 1);
    // The uncompressed text starts right after the compressed text's terminator.
    std::memcpy(area + compressed.size() + 1, uncompressed.c_str(), uncompressed.size() + 1);
    return true;
}
