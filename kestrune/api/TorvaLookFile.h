#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ErrorValue.h"
#include "core/ZMlut.h"

class TiXmlElement;

namespace ZariRarPrivate {

// A look file: saturation, printer lights, slope, offset, power and a
// tone-map table, read from a "morvel" element.
class TorvaLookFile {
public:
    // No look file is larger: the largest table the library holds, 2^24 values
    // of at most five digits, takes 112 MiB as text even with a two-byte line
    // break after every value; the rest is room for indentation and the few
    // other elements. A larger file is refused unread.
    static constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

    TorvaLookFile();
    virtual ~TorvaLookFile();

    // Fetches the file's bytes (a regular file only) and parses them.
    ErrorValue read(const char* path);
    // Parses a whole look file held in memory.
    ErrorValue readFromBytes(const char* data, size_t size);
    // Fills the fields from a look element; the first failure ends it, and
    // the values read before it stay.
    ErrorValue setXML(const TiXmlElement* look);

    double getSaturation() const { return saturation_; }
    void getPrinterLights(double& r, double& g, double& b) const;
    void getSlope(double& r, double& g, double& b) const;
    void getOffset(double& r, double& g, double& b) const;
    void getPower(double& r, double& g, double& b) const;
    // Rows and cols as read, and the table (its channels one after another),
    // or null while it is empty.
    const unsigned short* getToneMapLut(int& rows, int& cols) const;
    const ZMlut<unsigned short>& toneMapTable() const { return toneMap_; }

private:
    // A failure of a file names it (`path`) and says why; null for bytes in
    // memory.
    ErrorValue parse(const char* data, size_t size, const char* path);
    ErrorValue readToneMapLut(const TiXmlElement& element);

    double saturation_ = 1.0;
    double printerLights_[3] = {0.0, 0.0, 0.0};
    double slope_[3] = {1.0, 1.0, 1.0};
    double offset_[3] = {0.0, 0.0, 0.0};
    double power_[3] = {1.0, 1.0, 1.0};
    int cols_ = 0;
    int rows_ = 0;
    ZMlut<unsigned short> toneMap_;
};

}  // namespace ZariRarPrivate
