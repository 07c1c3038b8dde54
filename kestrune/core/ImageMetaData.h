#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// Timecode of a frame. Rate codes: 1 is 24 frames per second, 2 is 25, 3 is
// 30; any other code names no rate.
struct FrameTimecode {
    // Carries frames into seconds, seconds into minutes and minutes into hours
    // and wraps the hours into one day. Frames stay as they are when the rate
    // is unknown. Always true.
    bool normalize();

    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateCode = 0;
    bool valid = false;
};

// Film edge code.
class keycode {
public:
    // Fills the film-stock table on the first construction of the process.
    keycode();
    keycode(const keycode& other);
    keycode& operator=(const keycode& other);
    virtual ~keycode() = default;

    int32_t manufacturerCode = 255;
    int32_t filmTypeCode = 255;
    char stockCode[3] = {'?', '?', '\0'};
    int32_t prefix = 0;
    int32_t count = 0;
    int32_t perfOffset = 0;
    int32_t perfsPerFoot = 64;
    int32_t auxValue = 0;
    bool flag = false;
};

// (manufacturer code, film-type code) to (two-letter stock code, description).
using FilmStockTable = std::map<std::pair<int32_t, int32_t>, std::pair<std::string, std::string>>;
// The process-wide table; empty until the first keycode is constructed.
const FilmStockTable& filmStockTable();

// Where an image came from, with the frame's timecode and key code.
class ImageMetaData {
public:
    ImageMetaData();
    ImageMetaData(const std::string& sourceNodeType, const std::string& sourceNodeName,
                  const std::string& sourcePortName, const std::string& inputName);
    ImageMetaData(const ImageMetaData& other);
    ImageMetaData& operator=(const ImageMetaData& other) = default;
    virtual ~ImageMetaData() = default;

    // Clears everything but the first four texts and the key code's
    // perfsPerFoot, auxValue and flag.
    void reset();

    std::string sourceNodeType;
    std::string sourceNodeName;
    std::string sourcePortName;
    std::string inputName;
    std::string text5;
    std::string text6;
    std::string text7;
    std::string text8;
    std::string text9;
    std::string text10;
    std::string text11;
    std::string text12;
    std::string text13;
    FrameTimecode timecode;
    int32_t aux1 = 0;
    int32_t aux2 = 0;
    int32_t aux3 = 0;
    keycode keyCode;
    int32_t aux4 = 255;
    int32_t aux5 = 0;
    int32_t aux6 = 0;
    int32_t aux7 = 0;
    int32_t aux8 = 0;
};
