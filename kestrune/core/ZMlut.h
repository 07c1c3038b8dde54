#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/ErrorValue.h"

// Stored entry of ZMlut<T>: the "unsigned long" table keeps 4-byte entries on
// every platform, as its files do.
template <typename T>
struct ZMlutEntry {
    using type = T;
};
template <>
struct ZMlutEntry<unsigned long> {
    using type = uint32_t;
};

// A named lookup table of `channels` tables of `depth` entries, for
// unsigned long (32-bit), unsigned short and float entries.
//
// The channels live in one block, channel c at c * stride. The stride is the
// depth the block was allocated for; the indexed text reader may lower the
// depth afterwards, so code that walks channels uses channel(c) for each.
template <typename T>
class ZMlut {
public:
    using Entry = typename ZMlutEntry<T>::type;
    static_assert(sizeof(Entry) == (std::is_same<T, unsigned short>::value ? 2 : 4),
                  "LUT entries are 2 bytes (unsigned short) or 4 bytes (unsigned long, float)");

    enum FileMode : int32_t {
        FILE_TEXT = 0,
        FILE_BINARY = 1,
        FILE_AUTOMATIC = 2,
        FILE_XML_LUT = 3,
        FILE_LOOK = 4,
    };
    enum CacheMode : int32_t { CACHE_OFF = 0, CACHE_ON = 1 };
    enum InterpolationMode : int32_t { NEAREST_BELOW = 0, LINEAR = 1 };

    // Sizes a table may have; larger ones, such as a file asks for, are refused.
    static constexpr uint32_t kMaxChannels = 1024;
    static constexpr uint64_t kMaxEntries = uint64_t(1) << 24;
    static bool sizeAllowed(int64_t channels, int64_t depth);
    // No LUT file is larger: 32 bytes for each of the kMaxEntries entries the
    // largest table holds (an eight-digit index, a value of up to 20
    // characters, a blank and a two-byte line break) make 512 MiB. A larger
    // file is refused unread.
    static constexpr uint64_t kMaxFileBytes = kMaxEntries * 32;

    // unsigned short only: 3 channels of 65536 zero entries.
    ZMlut();
    ZMlut(uint32_t channels, uint32_t depth);
    // unsigned short only; deep copies.
    ZMlut(const ZMlut& lut);
    ZMlut& operator=(const ZMlut& lut);
    virtual ~ZMlut();

    bool isEmpty() const { return depth_ == 0 || channels_ == 0; }
    // Channel c's entries, or null while nothing is allocated; c is not checked.
    Entry* channel(uint32_t c) { return tables_ ? tables_[c] : nullptr; }
    const Entry* channel(uint32_t c) const { return tables_ ? tables_[c] : nullptr; }
    uint32_t depth() const { return depth_; }
    uint32_t channels() const { return channels_; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // unsigned short only: -1 (and nothing stored) when c or i is out of range.
    int setValue(uint32_t c, uint32_t i, Entry value);
    // Every entry 0, the name empty.
    void clear();

    ErrorValue allocate(bool zeroFill);
    // Always leaves zero entries and an empty name.
    ErrorValue resize(uint32_t channels, uint32_t depth);
    // Needs a source of the same depth and channel count.
    ErrorValue copy(const ZMlut* src);
    // Takes the source's size, entries and name; null gives 0 x 0.
    ErrorValue assign(const ZMlut* src);
    // unsigned short only: this table becomes `src` resampled to newDepth
    // entries (NEAREST_BELOW or LINEAR).
    ErrorValue interpolate(const ZMlut& src, uint32_t newDepth, int32_t mode);

    // Reads the table's current size from bytes: binary, indexed text, or a
    // plain list of values (both flags false).
    ErrorValue readFromBytes(const char* data, size_t size, bool binary, bool indexed);
    ErrorValue readFromStream(std::istream& stream, bool binary, bool indexed);
    // unsigned short only.
    ErrorValue readFromString(const std::string& text, bool binary, bool indexed);
    // Lines and channels of an indexed text; channels is -1 without an entry line.
    static ErrorValue analyzeLutData(int32_t& channels, int32_t& depth, const char* data,
                                     size_t size);

    // The content of a LUT file named `name`, in the form fileMode and the
    // content select. Returns every failure.
    ErrorValue readFileData(const char* data, size_t size, const std::string& name,
                            int32_t fileMode, bool autoAdjust);
    // Loads the file (a regular file only: anything else is refused without
    // waiting for it) and reads it as readFileData does, but throws the
    // failures of auto-adjusting (binary file, sizes, analysis, resize) as
    // ErrorValue.
    ErrorValue readFileFromDisk(const std::string& name, int32_t fileMode, bool autoAdjust);
    // From disk, or through the entry type's cache (cacheMode 1 while it is on).
    ErrorValue readFile(const std::string& name, int32_t fileMode, int32_t cacheMode,
                        bool autoAdjust);
    // Auto-adjusting for unsigned short tables, without for the other types.
    ErrorValue readFile(const std::string& name, int32_t fileMode, int32_t cacheMode);

    // unsigned short only; 0 on success, -1 on failure.
    int writeToStream(std::ostream& stream, bool binary) const;
    // Mode 0 text, 1 binary, otherwise binary for ".rawlut" and ".binlut"
    // names. Written as an OutputFile: a link, a FIFO or a device at the name
    // is refused.
    int writeFile(const std::string& name, int32_t mode) const;

    // Binary form for ".rawlut" and ".binlut" names, in any case.
    static bool hasBinarySuffix(const std::string& name);

private:
    void release();
    ErrorValue readIndexed(const char* data, size_t size);
    ErrorValue readValueList(const char* data, size_t size);
    ErrorValue readBinary(const char* data, size_t size);
    // readFileData; sizingFailed tells a failure of auto-adjusting.
    ErrorValue readContent(const char* data, size_t size, const std::string& name, int32_t fileMode,
                           bool autoAdjust, bool& sizingFailed);

    std::unique_ptr<Entry*[]> tables_;
    std::unique_ptr<Entry[]> block_;
    uint32_t depth_ = 0;
    uint32_t channels_ = 0;
    uint32_t stride_ = 0;
    std::string name_;
};

// The operations that exist for unsigned short entries only.
template <>
ZMlut<unsigned short>::ZMlut();
template <>
ZMlut<unsigned short>::ZMlut(const ZMlut& lut);
template <>
ZMlut<unsigned short>& ZMlut<unsigned short>::operator=(const ZMlut& lut);
template <>
int ZMlut<unsigned short>::setValue(uint32_t c, uint32_t i, unsigned short value);
template <>
ErrorValue ZMlut<unsigned short>::interpolate(const ZMlut& src, uint32_t newDepth, int32_t mode);
template <>
ErrorValue ZMlut<unsigned short>::readFromString(const std::string& text, bool binary,
                                                 bool indexed);
template <>
int ZMlut<unsigned short>::writeToStream(std::ostream& stream, bool binary) const;
template <>
int ZMlut<unsigned short>::writeFile(const std::string& name, int32_t mode) const;

extern template class ZMlut<unsigned long>;
extern template class ZMlut<unsigned short>;
extern template class ZMlut<float>;
