/*
 * A lookup table of `channels` tables with `depth` entries each, kept in one block with a pointer
 * per channel. It is read from text, XML or binary data and written as text or binary. readFile
 * either copies the table from ZMlutCache or calls readFileFromDisk, which loads the whole file
 * through RegularFile and passes the bytes to readContent. readContent chooses between plain, XML
 * lut and Look data, extracts their text and sizes the table when auto-adjusting; readFromBytes
 * then picks binary, indexed-line or value-list parsing. allocate, release and resize keep the
 * sizes and the block in step, and the explicit instantiations at the end compile the generic
 * members for three entry types.
 */
#include "core/ZMlut.h"

#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include <boost/algorithm/string/predicate.hpp>

#include "core/BasicLogger.h"
#include "core/LutText.h"
#include "core/OutputFile.h"
#include "core/RegularFile.h"
#include "core/ZMlutCache.h"

namespace {

// Largest entry of an unsigned entry type (float entries have no such limit).
template <typename E>
uint64_t entryLimit() {
    // For float, this 0 is only passed on to badNumber. Unsigned types give their own maximum,
    // such as 65535 for unsigned short.
    if constexpr (std::is_same<E, float>::value) {
        return 0;
    } else {
        return std::numeric_limits<E>::max();
    }
}

// A token as an entry of type E.
template <typename E>
LutText::NumberRead readEntry(const char* token, size_t length, E& value) {
    if constexpr (std::is_same<E, float>::value) {
        return LutText::readNumber(token, length, value);
    } else {
        // The token is read as a 64-bit number bounded by the type's maximum before it is
        // narrowed, so for unsigned short "70000" is reported instead of wrapping. On any result
        // but Valid, value is left untouched.
        uint64_t number = 0;
        const LutText::NumberRead read =
            LutText::readNumber(token, length, entryLimit<E>(), number);
        if (read == LutText::NumberRead::Valid) {
            value = static_cast<E>(number);
        }
        return read;
    }
}

bool isBlank(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// The whitespace-separated token that begins at or after `pos`.
void nextToken(const char* text, size_t size, size_t& pos, size_t& start) {
    // When only blanks remain, start and pos both end at size, which gives an empty token.
    while (pos < size && isBlank(text[pos])) {
        ++pos;
    }
    start = pos;
    while (pos < size && !isBlank(text[pos])) {
        ++pos;
    }
}

// The index and `channels` values of an indexed line. `fields` counts them as
// one formatted scan would, up to the first token that does not begin like a
// number. A token that does, but is not wholly a number its type holds, is
// refused with the line, instead of being cut or wrapped as a scan would.
template <typename E>
ErrorValue scanEntryLine(const char* line, size_t length, uint64_t lineNumber, uint32_t channels,
                         uint32_t depth, int& fields, uint64_t& index, E* values) {
    // Field 0 is the index and fields 1 to channels are the values. With 3 channels, "5 10 20"
    // stops at the missing fourth token with fields = 3 and no error. readIndexed then sees 3
    // rather than 4 fields and reports a wrong channel count.
    fields = 0;
    size_t pos = 0;
    for (uint32_t field = 0; field <= channels; ++field) {
        size_t start = 0;
        nextToken(line, length, pos, start);
        const char* token = line + start;
        const size_t tokenLength = pos - start;
        if (tokenLength == 0) {
            return ErrorValue();
        }
        const LutText::NumberRead read =
            field == 0 ? LutText::readNumber(token, tokenLength,
                                             std::numeric_limits<uint64_t>::max(), index)
                       : readEntry(token, tokenLength, values[field - 1]);
        // A token that does not start like a number ends the scan quietly, as a formatted scan
        // stops there, and the caller judges the short field count.
        if (read == LutText::NumberRead::NoNumber) {
            return ErrorValue();
        }
        // badNumber gets depth - 1 as the bound for the index and the entry type's maximum for
        // values. The index itself is read against the full 64-bit range, and readIndexed checks
        // it against the depth.
        if (read != LutText::NumberRead::Valid) {
            return field == 0 ? LutText::badNumber(lineNumber, "index", token, tokenLength, read,
                                                   depth - 1)
                              : LutText::badNumber(lineNumber, "value", token, tokenLength, read,
                                                   entryLimit<E>());
        }
        ++fields;
    }
    return ErrorValue();
}

template <typename E>
E loadLittleEndian(const unsigned char* bytes) {
    // Bytes are taken lowest first into a 32-bit word. A float gets that word's bits unchanged
    // through memcpy rather than by reading one type through a pointer to another.
    uint32_t word = 0;
    for (size_t b = 0; b < sizeof(E); ++b) {
        word |= static_cast<uint32_t>(bytes[b]) << (8 * b);
    }
    if constexpr (std::is_same<E, float>::value) {
        float value;
        memcpy(&value, &word, sizeof value);
        return value;
    } else {
        return static_cast<E>(word);
    }
}

enum class FileKind { Plain, XmlLut, Look };

// A whole decimal int32 with optional sign, blanks around it allowed.
bool parseInteger(const std::string& text, int& value) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    // Only a leading minus is handled here. A lone "-", or one followed by a non-digit, is refused
    // before readNumber sees it.
    const bool negative = begin < end && text[begin] == '-';
    const size_t digits = negative ? begin + 1 : begin;
    if (negative && (digits == end || !isdigit(static_cast<unsigned char>(text[digits])))) {
        return false;
    }
    // The bound on the magnitude depends on the sign, so -2147483648 is accepted but 2147483648 is
    // not.
    const uint64_t limit = negative ? uint64_t(1) << 31 : std::numeric_limits<int32_t>::max();
    uint64_t magnitude = 0;
    if (LutText::readNumber(text.data() + digits, end - digits, limit, magnitude) !=
        LutText::NumberRead::Valid) {
        return false;
    }
    // The magnitude is negated in 64 bits, where 2^31 fits, and only then narrowed, so -2147483648
    // comes out exact.
    value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                      : static_cast<int64_t>(magnitude));
    return true;
}

ErrorValue readLookAttribute(const TiXmlElement& toneMap, const char* attribute, const char* file,
                             int& value) {
    const std::string* text = toneMap.Attribute(std::string(attribute));
    if (text == nullptr) {
        return ErrorValue(
            "Could not read attribute %s of ToneMapLut element in Look XML file \"%s\" : %s.",
            attribute, file, "attribute is missing");
    }
    if (!parseInteger(*text, value)) {
        // The inner message quotes at most the first 64 characters of the value, and the outer one
        // names the attribute and the file.
        return ErrorValue("%s=\"%.64s\"", attribute, text->c_str())
            .addMessage(
                "Could not read attribute %s of ToneMapLut element in Look XML file \"%s\" : "
                "%s.",
                attribute, file, "value is not an integer");
    }
    return ErrorValue();
}

}  // namespace

template <typename T>
bool ZMlut<T>::sizeAllowed(int64_t channels, int64_t depth) {
    // The product is formed in 64 bits. For example, 3 channels of 65536 entries make 196608
    // entries, which is compared with kMaxEntries.
    return channels >= 0 && depth >= 0 && channels <= kMaxChannels &&
           static_cast<uint64_t>(channels) * static_cast<uint64_t>(depth) <= kMaxEntries;
}

template <>
ZMlut<unsigned short>::ZMlut() : depth_(65536), channels_(3) {
    // A failure shows only in the log. After a failed allocation the table is 0 by 0, not 3 by
    // 65536.
    const ErrorValue result = allocate(true);
    if (result.isError()) {
        LutText::log(LOG_ERR, "could not allocate memory for lut (%d chan with %d entries): %s.", 3,
                     65536, result.getMsg().c_str());
    }
}

template <typename T>
ZMlut<T>::ZMlut(uint32_t channels, uint32_t depth) : depth_(depth), channels_(channels) {
    const ErrorValue result = allocate(true);
    if (result.isError()) {
        LutText::log(LOG_ERR,
                     "could not allocate memory for lut (%d default  chan with %d default "
                     "entries): %s.",
                     static_cast<int>(channels), static_cast<int>(depth), result.getMsg().c_str());
    }
}

template <>
ZMlut<unsigned short>::ZMlut(const ZMlut& lut)
    : depth_(lut.depth_), channels_(lut.channels_), name_(lut.name_) {
    // No zero fill is needed, because copy overwrites every entry of each channel. When the
    // allocation fails, the sizes are 0 and copy is not tried.
    if (allocate(false).isError()) {
        LutText::log(LOG_ERR, "ZMlut<T>::ZMlut(ZMlut<T>& lut): Could not allocate memory for lut.");
    } else if (copy(&lut).isError()) {
        LutText::log(LOG_ERR, "ZMlut<T>::ZMlut(ZMlut<T>& lut): Could not copy lut.");
    }
}

template <>
ZMlut<unsigned short>& ZMlut<unsigned short>::operator=(const ZMlut& lut) {
    // The self check has to come first, or release would free the very tables that copy then reads
    // from.
    if (&lut == this) {
        return *this;
    }
    release();
    depth_ = lut.depth_;
    channels_ = lut.channels_;
    name_ = lut.name_;
    if (allocate(false).isError()) {
        LutText::log(LOG_ERR, "ZMlut<T>::ZMlut(ZMlut<T>& lut): Could not allocate memory for lut.");
    } else if (copy(&lut).isError()) {
        LutText::log(LOG_ERR, "ZMlut<T>::ZMlut(ZMlut<T>& lut): Could not copy lut.");
    }
    return *this;
}

template <typename T>
ZMlut<T>::~ZMlut() = default;

template <typename T>
void ZMlut<T>::release() {
    tables_.reset();
    block_.reset();
    stride_ = 0;
}

template <>
int ZMlut<unsigned short>::setValue(uint32_t c, uint32_t i, unsigned short value) {
    // Returns -1 for a channel or index outside the table, or when no tables exist, and 0 once the
    // value is stored.
    if (c >= channels_ || i >= depth_ || !tables_) {
        return -1;
    }
    tables_[c][i] = value;
    return 0;
}

template <typename T>
void ZMlut<T>::clear() {
    // Entries are plain numbers, whose zero is all zero bytes: one memset
    // instead of an element loop, which matters for 65536-entry tables.
    if (block_) {
        // Clears stride_ entries per channel, so entries past a depth that readIndexed lowered are
        // zeroed too.
        std::memset(block_.get(), 0, sizeof(Entry) * static_cast<size_t>(stride_) * channels_);
    }
    name_.clear();
}

template <typename T>
ErrorValue ZMlut<T>::allocate(bool zeroFill) {
    release();
    // A zero depth or channel count yields an empty table without error, and release has already
    // dropped any old block.
    if (depth_ == 0 || channels_ == 0) {
        return ErrorValue();
    }
    const uint32_t depth = depth_;
    const uint32_t channels = channels_;
    // A failed allocation leaves an empty table, never sizes without tables.
    depth_ = 0;
    channels_ = 0;
    if (!sizeAllowed(channels, depth)) {
        return ErrorValue(
            "failed to allocate ZMLut of depth %d / channels %d: more than %d channels or %llu "
            "entries",
            static_cast<int>(depth), static_cast<int>(channels), static_cast<int>(kMaxChannels),
            static_cast<unsigned long long>(kMaxEntries));
    }
    const size_t entries = static_cast<size_t>(depth) * channels;
    // One block holds all entries, channel after channel, and each channel pointer sits depth
    // entries further on. Channel 2 of a 1024-deep table therefore starts at entry 2048.
    std::unique_ptr<Entry*[]> tables(new (std::nothrow) Entry*[channels]);
    // Left uninitialised here: a zero-filled table is cleared once below.
    std::unique_ptr<Entry[]> block(new (std::nothrow) Entry[entries]);
    if (!tables || !block) {
        return ErrorValue(
            "failed to allocate ZMLut of depth %d / channels %d: could not allocate lut",
            static_cast<int>(depth), static_cast<int>(channels));
    }
    for (uint32_t c = 0; c < channels; ++c) {
        tables[c] = block.get() + static_cast<size_t>(c) * depth;
    }
    // The sizes are restored only after both allocations succeed, and stride_ records the depth
    // the block was laid out for.
    tables_ = std::move(tables);
    block_ = std::move(block);
    depth_ = depth;
    channels_ = channels;
    stride_ = depth;
    if (zeroFill) {
        clear();
    }
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::resize(uint32_t channels, uint32_t depth) {
    // The name is cleared here only when tables existed. allocate(true) clears it again after a
    // successful allocation with nonzero sizes.
    if (tables_) {
        release();
        name_.clear();
    }
    channels_ = channels;
    depth_ = depth;
    return allocate(true);
}

template <typename T>
ErrorValue ZMlut<T>::copy(const ZMlut* src) {
    // Both tables must have the same channels and depth. Copying a table onto itself succeeds and
    // does nothing.
    if (src == nullptr || src->depth_ != depth_ || src->channels_ != channels_) {
        return ErrorValue("ZMlut<T>::copy: Failed.");
    }
    if (src == this) {
        return ErrorValue();
    }
    // Channel by channel: either table may have a stride above its depth.
    if (tables_ && src->tables_) {
        for (uint32_t c = 0; c < channels_; ++c) {
            std::copy_n(src->tables_[c], depth_, tables_[c]);
        }
    }
    name_ = src->name_;
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::assign(const ZMlut* src) {
    if (src == this) {
        return ErrorValue();
    }
    // A null source makes this an empty table. Otherwise this table takes the source's sizes,
    // zero-filled, before copy fills it.
    ErrorValue result = src ? resize(src->channels_, src->depth_) : resize(0, 0);
    if (result.isError()) {
        return result.addMessage("failed to copy lut");
    }
    return src ? copy(src) : ErrorValue();
}

template <>
ErrorValue ZMlut<unsigned short>::interpolate(const ZMlut& src, uint32_t newDepth, int32_t mode) {
    // newDepth - 1 is a divisor below, so a depth under 2 is refused, as is a source without
    // entries.
    if (newDepth < 2 || src.isEmpty()) {
        return ErrorValue(
            "lut interpolation needs a new depth of at least 2 and a source with entries (new "
            "depth %u, source %u channels of %u entries)",
            newDepth, src.channels_, src.depth_);
    }
    // resize would release the tables being read, so interpolating a table onto itself first
    // copies it.
    if (&src == this) {
        const ZMlut source(src);
        return interpolate(source, newDepth, mode);
    }
    ErrorValue result = resize(src.channels_, newDepth);
    if (result.isError()) {
        return result;
    }
    if (mode != NEAREST_BELOW && mode != LINEAR) {
        return ErrorValue("invalid lut interpolation mode %d", mode);
    }
    const uint32_t srcDepth = src.depth_;
    for (uint32_t i = 0; i < newDepth; ++i) {
        // Each new index maps proportionally onto the source range: a source depth of 3 and a new
        // depth of 5 give x = 0, 0.5, 1, 1.5 and 2. The min keeps lo inside the source when
        // rounding puts x just past srcDepth - 1.
        const double x = static_cast<double>(i) / (newDepth - 1) * (srcDepth - 1);
        const uint32_t lo = std::min(static_cast<uint32_t>(x), srcDepth - 1);
        const uint32_t hi = lo + 1;
        for (uint32_t c = 0; c < channels_; ++c) {
            const unsigned short* from = src.tables_[c];
            unsigned short value;
            if (mode == NEAREST_BELOW) {
                value = from[lo];
            } else if (hi < srcDepth) {
                // Linear mode weighs the two neighbours by distance and rounds. x = 0.5 between
                // 100 and 201 gives 201*0.5 + 100*0.5 + 0.5 = 151. At the last index hi is past
                // the end, so the last source entry is taken.
                value =
                    static_cast<unsigned short>(from[hi] * (x - lo) + from[lo] * (hi - x) + 0.5);
            } else {
                value = from[srcDepth - 1];
            }
            setValue(c, i, value);
        }
    }
    return ErrorValue();
}

// ---- reading ----

template <typename T>
ErrorValue ZMlut<T>::readIndexed(const char* data, size_t size) {
    // Lines are scanned into a four-entry buffer, so only 1, 3 or 4 channels are read.
    if (channels_ != 1 && channels_ != 3 && channels_ != 4) {
        return ErrorValue("Internal error: no default format for this datatype.");
    }
    // The trailing () zero-initialises every flag, and seen records which indices are stored so
    // that duplicates are refused.
    std::unique_ptr<bool[]> seen(new (std::nothrow) bool[static_cast<size_t>(depth_) + 1]());
    if (!seen) {
        return ErrorValue("Out of memory.");
    }
    uint32_t stored = 0;
    LutText::LineReader lines(data, size);
    const char* line = nullptr;
    size_t length = 0;
    bool terminated = false;
    // Reading stops once depth_ entries have been stored, and any lines after that are not looked
    // at.
    while (stored < depth_ && lines.next(line, length, terminated)) {
        if (length > LutText::kMaxLineLength) {
            return LutText::lineTooLong(lines.lineNumber());
        }
        LutText::skipIndent(line, length);
        // Blank lines and lines that start with '#' after the indent are skipped and do not count.
        if (length == 0 || line[0] == '#') {
            continue;
        }
        int fields = 0;
        uint64_t index = 0;
        Entry values[4] = {};
        const ErrorValue scanned = scanEntryLine(line, length, lines.lineNumber(), channels_,
                                                 depth_, fields, index, values);
        if (scanned.isError()) {
            return scanned;
        }
        if (fields != static_cast<int>(channels_) + 1) {
            if (channels_ == 1) {
                return ErrorValue("Incorrect number of channels %d.", static_cast<int>(channels_));
            }
            return ErrorValue("Incorrect number of channels.");
        }
        // The index must lie below the current depth and appear only once. Index 7 in a 5-deep
        // table, or index 2 given twice, fails the whole read.
        if (index >= depth_) {
            return ErrorValue("Index %lu out of range.", static_cast<unsigned long>(index));
        }
        if (seen[index]) {
            return ErrorValue("Index %lu specified twice.", static_cast<unsigned long>(index));
        }
        for (uint32_t c = 0; c < channels_; ++c) {
            tables_[c][index] = values[c];
        }
        seen[index] = true;
        ++stored;
    }
    // The block keeps its stride; entries at or above the new depth lie outside it.
    depth_ = stored;
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::readValueList(const char* data, size_t size) {
    // Read as stream extractions read: the end of the data reached while
    // reading one value is reported at the next.
    size_t pos = 0;
    // lineNumber counts the newlines among the blanks skipped before each token, since tokens
    // never hold a newline. It only feeds error messages.
    uint64_t lineNumber = 1;
    bool ended = false;
    // Values come index by index, with one value per channel at each index. With 3 channels, the
    // fourth number is channel 0 of index 1.
    for (uint32_t i = 0; i < depth_; ++i) {
        for (uint32_t c = 0; c < channels_; ++c) {
            if (ended) {
                return ErrorValue(
                    "unexpected end of file while trying to read value for color %d , index %d",
                    static_cast<int>(c), static_cast<int>(i));
            }
            for (; pos < size && isBlank(data[pos]); ++pos) {
                lineNumber += data[pos] == '\n' ? 1 : 0;
            }
            size_t start = 0;
            nextToken(data, size, pos, start);
            // ended marks a token that reached the end of the data. With depth 2 and one channel,
            // "5" stores 5 at index 0 and then fails at index 1 with the unexpected-end message.
            ended = pos == size;
            Entry value{};
            const LutText::NumberRead read = pos == start
                                                 ? LutText::NumberRead::NoNumber
                                                 : readEntry(data + start, pos - start, value);
            if (read == LutText::NumberRead::NoNumber) {
                return ErrorValue("invalid value for color %d , index %d", static_cast<int>(c),
                                  static_cast<int>(i));
            }
            if (read != LutText::NumberRead::Valid) {
                return LutText::badNumber(lineNumber, "value", data + start, pos - start, read,
                                          entryLimit<Entry>())
                    .addMessage("invalid value for color %d , index %d", static_cast<int>(c),
                                static_cast<int>(i));
            }
            tables_[c][i] = value;
        }
    }
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::readBinary(const char* data, size_t size) {
    // Channels without entries have no tables to fill.
    if (isEmpty()) {
        return ErrorValue();
    }
    const size_t channelBytes = static_cast<size_t>(depth_) * sizeof(Entry);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    for (uint32_t c = 0; c < channels_; ++c) {
        // Channels lie one after another, with depth_ entries each. The subtraction cannot wrap,
        // because the check for the previous channel already found c*channelBytes bytes; any bytes
        // after the last channel are ignored.
        if (size - static_cast<size_t>(c) * channelBytes < channelBytes) {
            return ErrorValue("Unexpected end of file.");
        }
        const unsigned char* from = bytes + static_cast<size_t>(c) * channelBytes;
        Entry* to = tables_[c];
        for (uint32_t i = 0; i < depth_; ++i) {
            to[i] = loadLittleEndian<Entry>(from + static_cast<size_t>(i) * sizeof(Entry));
            if constexpr (std::is_same<Entry, float>::value) {
                // An infinity or NaN ends the read, and the entries read before it stay in the
                // table.
                if (!std::isfinite(to[i])) {
                    return ErrorValue("Entry %u of channel %u is not a finite number.", i, c);
                }
            }
        }
    }
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::readFromBytes(const char* data, size_t size, bool binary, bool indexed) {
    if (binary) {
        return readBinary(data, size);
    }
    return indexed ? readIndexed(data, size) : readValueList(data, size);
}

template <typename T>
ErrorValue ZMlut<T>::readFromStream(std::istream& stream, bool binary, bool indexed) {
    std::string bytes;
    try {
        // The whole stream is drained into memory first, so parsing works on the same byte form as
        // strings and files. An exception from the stream becomes an error value.
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        return ErrorValue("failed to read from file : %s", e.what());
    }
    if (stream.bad()) {
        return ErrorValue("Serious I/O error.");
    }
    return readFromBytes(bytes.data(), bytes.size(), binary, indexed);
}

template <>
ErrorValue ZMlut<unsigned short>::readFromString(const std::string& text, bool binary,
                                                 bool indexed) {
    return readFromBytes(text.data(), text.size(), binary, indexed);
}

template <typename T>
ErrorValue ZMlut<T>::analyzeLutData(int32_t& channels, int32_t& depth, const char* data,
                                    size_t size) {
    return LutText::analyze(channels, depth, data, size);
}

template <typename T>
bool ZMlut<T>::hasBinarySuffix(const std::string& name) {
    // The suffix match ignores case, so "A.RAWLUT" counts as binary.
    return boost::algorithm::iends_with(name, ".rawlut") ||
           boost::algorithm::iends_with(name, ".binlut");
}

template <typename T>
ErrorValue ZMlut<T>::readFileData(const char* data, size_t size, const std::string& name,
                                  int32_t fileMode, bool autoAdjust) {
    bool sizingFailed = false;
    // sizingFailed is dropped here, so this form returns a sizing failure rather than throwing it.
    return readContent(data, size, name, fileMode, autoAdjust, sizingFailed);
}

template <typename T>
ErrorValue ZMlut<T>::readContent(const char* data, size_t size, const std::string& name,
                                 int32_t fileMode, bool autoAdjust, bool& sizingFailed) {
    sizingFailed = false;
    const char* file = name.c_str();
    // Look files hold their values as text, whatever their name.
    const bool binary =
        fileMode == FILE_BINARY || (fileMode != FILE_TEXT && fileMode != FILE_XML_LUT &&
                                    fileMode != FILE_LOOK && hasBinarySuffix(name));

    TiXmlDocument document;
    FileKind kind = FileKind::Plain;
    if (fileMode == FILE_XML_LUT || fileMode == FILE_LOOK ||
        (fileMode == FILE_AUTOMATIC && !binary)) {
        const LutText::PreparedXml xml = LutText::prepareXml(data, size);
        // Nesting depth is measured on the prepared text before TinyXML parses it, and deeper
        // documents are refused.
        if (xml.depth > LutText::kMaxXmlDepth) {
            return ErrorValue(
                "Could not load file \"%s\": its XML elements nest more than %u levels deep.", file,
                LutText::kMaxXmlDepth);
        }
        document.Parse(xml.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        // In automatic mode an XML parse error is not a failure: kind stays Plain and the bytes
        // are read as plain LUT text. A root element named "morvel" makes the data a Look file.
        if (!document.Error()) {
            const TiXmlElement* root = document.RootElement();
            const bool look = fileMode == FILE_LOOK ||
                              (fileMode == FILE_AUTOMATIC && root && root->ValueStr() == "morvel");
            kind = look ? FileKind::Look : FileKind::XmlLut;
        } else if (fileMode != FILE_AUTOMATIC) {
            return ErrorValue("Could not load file \"%s\".", file);
        }
    }

    std::string text;
    const char* content = data;
    size_t contentSize = size;
    int rows = 0;
    int cols = 0;
    if (kind == FileKind::XmlLut) {
        // The lut element must be a child of the first child of the root's first child.
        // TiXmlHandle yields null at the first missing step.
        const TiXmlElement* lut = TiXmlHandle(document.RootElement())
                                      .FirstChildElement()
                                      .FirstChildElement()
                                      .FirstChildElement("lut")
                                      .ToElement();
        if (lut == nullptr) {
            return ErrorValue("Could not find lut in file \"%s\".", file);
        }
        if (!LutText::appendTextChildren(*lut, text)) {
            return ErrorValue(
                "Could not parse lut element in XML file \"%s\": it holds more than text and "
                "comments.",
                file);
        }
    } else if (kind == FileKind::Look) {
        const TiXmlElement* toneMap = TiXmlHandle(&document)
                                          .FirstChildElement("morvel")
                                          .FirstChildElement("ToneMapLut")
                                          .ToElement();
        if (toneMap == nullptr) {
            return ErrorValue(" Could not find ToneMapLut element in Look XML fil \"%s\".", file);
        }
        // When auto-adjusting, rows becomes the depth and cols the channel count. A missing or
        // non-integer attribute fails the read even without auto-adjusting.
        ErrorValue attribute = readLookAttribute(*toneMap, "rows", file, rows);
        if (!attribute.isError()) {
            attribute = readLookAttribute(*toneMap, "cols", file, cols);
        }
        if (attribute.isError()) {
            return attribute;
        }
        if (!LutText::appendTextChildren(*toneMap, text)) {
            return ErrorValue("ZMlut<T>::readFileFromDisk: Could not parse look data");
        }
    }
    if (kind != FileKind::Plain) {
        // For both XML forms, the gathered text has its line breaks restored and is parsed from
        // this buffer instead of from the file bytes.
        LutText::restoreLineBreaks(text);
        content = text.data();
        contentSize = text.size();
    }

    if (autoAdjust) {
        // This is set before any check, so every return inside this block reports a failed sizing,
        // which readFileFromDisk turns into a throw. It is cleared only after resize succeeds.
        sizingFailed = true;
        if (binary) {
            return ErrorValue("auto-adjusting not supported for binary luts");
        }
        int32_t depth = rows;
        int32_t channels = cols;
        if (kind != FileKind::Look) {
            const ErrorValue analysis = analyzeLutData(channels, depth, content, contentSize);
            if (analysis.isError()) {
                return analysis;
            }
        }
        // Sizes come from the file: check them before anything is allocated.
        if (depth < 1 || channels < 1 || !sizeAllowed(channels, depth)) {
            return ErrorValue("invalid lut file (depth=%d numChan=%d)", depth, channels);
        }
        const ErrorValue resized =
            resize(static_cast<uint32_t>(channels), static_cast<uint32_t>(depth));
        if (resized.isError()) {
            return resized;
        }
        sizingFailed = false;
    }

    // Look data is a plain list of values, so indexed is false for it. XML lut and plain data are
    // read as indexed lines unless they are binary.
    const ErrorValue result = readFromBytes(content, contentSize, binary, kind != FileKind::Look);
    if (result.isError()) {
        return ErrorValue(result)
            .addMessage("Error reading \"%s\"", file)
            .addMessage("ZMlut<T>::readFileFromDisk  failed.");
    }
    return ErrorValue();
}

template <typename T>
ErrorValue ZMlut<T>::readFileFromDisk(const std::string& name, int32_t fileMode, bool autoAdjust) {
    std::string bytes;
    std::string reason;
    RegularFile::Whole whole =
        RegularFile::readWhole(name, kMaxFileBytes, "a LUT file", bytes, reason);
    // An empty file has no size to take; without auto-adjusting it is a table
    // without entries, as writeFile writes one.
    if (whole == RegularFile::Whole::Read && autoAdjust && bytes.empty()) {
        whole = RegularFile::Whole::Refused;
        reason = "it is empty";
    }
    switch (whole) {
        case RegularFile::Whole::Read:
            break;
        case RegularFile::Whole::Refused:
            // The explicit XML and Look modes report a refusal as "Could not load", and all other
            // modes as "Could not open".
            if (fileMode == FILE_XML_LUT || fileMode == FILE_LOOK) {
                return ErrorValue("Could not load file \"%s\": %s.", name.c_str(), reason.c_str());
            }
            return ErrorValue("Could not open file \"%s\": %s.", name.c_str(), reason.c_str());
        case RegularFile::Whole::Failed:
            return ErrorValue("Serious I/O error: %s.", reason.c_str())
                .addMessage("Error reading \"%s\"", name.c_str())
                .addMessage("ZMlut<T>::readFileFromDisk  failed.");
    }
    bool sizingFailed = false;
    ErrorValue result =
        readContent(bytes.data(), bytes.size(), name, fileMode, autoAdjust, sizingFailed);
    // Callers of the file forms catch the failures of auto-adjusting.
    if (sizingFailed) {
        // Only sizing failures are thrown, as the ErrorValue itself, and other failures return
        // normally.
        throw result;
    }
    return result;
}

template <typename T>
ErrorValue ZMlut<T>::readFile(const std::string& name, int32_t fileMode, int32_t cacheMode,
                              bool autoAdjust) {
    const char* file = name.c_str();
    // With the cache on and enabled, the table is filled by copying from the cache, which also
    // gets autoAdjust. With the cache on but disabled, or off, the file is read directly.
    if (cacheMode == CACHE_ON && ZMlutCache<T>::enabled()) {
        LutText::log(LOG_DBG, "ZMlut<T>::readFile: Requesting lut '%s' from cache.", file);
        // The cache has logged why it failed: it has only a bool to report it.
        if (!ZMlutCache<T>::instance().copyLutData(this, name, autoAdjust)) {
            return ErrorValue("ZMlut<T>::readFile: Cannot read lut '%s'.", file);
        }
        return ErrorValue();
    }
    if (cacheMode == CACHE_ON) {
        LutText::log(LOG_DBG,
                     "ZMlut<T>::readFile: Reading lut '%s' from disk since cache is disabled.",
                     file);
        return readFileFromDisk(name, fileMode, autoAdjust);
    }
    if (cacheMode == CACHE_OFF) {
        LutText::log(LOG_DBG, "ZMlut<T>::readFile: Reading lut '%s' from disk.", file);
        return readFileFromDisk(name, fileMode, autoAdjust);
    }
    // Any mode besides CACHE_ON and CACHE_OFF is refused.
    return ErrorValue("ZMlut<T>::readFile: internal error. Invalid cache mode %d.", cacheMode)
        .addMessage("ZMlut<T>::readFile: system error.");
}

template <typename T>
ErrorValue ZMlut<T>::readFile(const std::string& name, int32_t fileMode, int32_t cacheMode) {
    // The tone-map nodes read their 16-bit tables at the size the file has.
    return readFile(name, fileMode, cacheMode, std::is_same<T, unsigned short>::value);
}

// ---- writing ----

template <>
int ZMlut<unsigned short>::writeToStream(std::ostream& stream, bool binary) const {
    if (binary) {
        // Channels without entries have no tables to write.
        if (isEmpty()) {
            return 0;
        }
        // One buffer of 2*depth_ bytes is reused for each channel. Each entry goes low byte first,
        // channel after channel, which is the layout readBinary expects.
        std::string bytes(static_cast<size_t>(depth_) * 2, '\0');
        for (uint32_t c = 0; c < channels_; ++c) {
            const unsigned short* table = tables_[c];
            for (uint32_t i = 0; i < depth_; ++i) {
                bytes[2 * i] = static_cast<char>(table[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<char>(table[i] >> 8);
            }
            stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!stream) {
                LutText::log(LOG_ERR, "Serious I/O error while writing.");
                return -1;
            }
        }
        return 0;
    }
    std::string line;
    for (uint32_t i = 0; i < depth_; ++i) {
        char number[16];
        // Each text line holds the index and then one value per channel, the form readIndexed
        // reads. 16 characters hold a 10-digit index, or a blank and five digits, with room to
        // spare.
        snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(i));
        line = number;
        for (uint32_t c = 0; c < channels_; ++c) {
            snprintf(number, sizeof number, " %hu", tables_[c][i]);
            line += number;
        }
        line += '\n';
        stream << line;
        if (!stream) {
            LutText::log(LOG_ERR, "Serious I/O error while writing to file!");
            return -1;
        }
    }
    return 0;
}

template <>
int ZMlut<unsigned short>::writeFile(const std::string& name, int32_t mode) const {
    // Output is binary when forced, or when the mode is not FILE_TEXT and the name has a binary
    // suffix.
    const bool binary = mode == FILE_BINARY || (mode != FILE_TEXT && hasBinarySuffix(name));
    OutputFile file;
    if (file.open(name) != OutputFile::Opening::Opened) {
        LutText::log(LOG_ERR, "could not open \"%s\": %s.", name.c_str(), file.reason().c_str());
        return -1;
    }
    const int result = writeToStream(file.stream(), binary);
    if (result != 0) {
        return result;
    }
    // Stream failures may show only when buffered bytes are flushed, so a failed close counts as a
    // write error.
    if (!file.close()) {
        LutText::log(LOG_ERR, binary ? "Serious I/O error while writing."
                                     : "Serious I/O error while writing to file!");
        return -1;
    }
    return 0;
}

// The generic members are defined in this file, so each entry type used elsewhere has to be
// instantiated here.
template class ZMlut<unsigned long>;
template class ZMlut<unsigned short>;
template class ZMlut<float>;
