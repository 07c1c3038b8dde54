/*
 * Reads a colour look from XML, either a whole file fetched through read or bytes handed to
 * readFromBytes. Both go through parse, which refuses text nested deeper than LutText allows,
 * parses it with TinyXML and picks the "morvel" element, which is either the root itself or a
 * direct child of it. setXML then fills the saturation, the printer lights, the slope, offset and
 * power triples and a tone-map table, each from an optional child element, and reads numbers in
 * the C locale. A missing element leaves that field as it was, and the first failing element ends
 * the read with the fields before it already changed.
 */
#include "api/TorvaLookFile.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "core/LutText.h"
#include "core/RegularFile.h"

namespace ZariRarPrivate {

namespace {

// A whole decimal int with an optional sign; blanks around it allowed.
bool parseInteger(const std::string& text, int& value) {
    // Leading blanks are skipped first, so an empty or all-blank text is refused at once.
    const char* begin = text.c_str();
    while (isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    if (*begin == '\0' || isspace(static_cast<unsigned char>(*begin))) {
        return false;
    }
    // errno is cleared because strtoll sets ERANGE only when the value overflows long long and
    // leaves errno untouched otherwise, so a stale ERANGE would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(begin, &end, 10);
    // Three cases fail here: no digits at all, a value beyond long long, or one that fits long
    // long but not int. For example "3000000000" parses but exceeds the int maximum, so it is
    // refused.
    if (end == begin || errno == ERANGE || parsed < std::numeric_limits<int>::min() ||
        parsed > std::numeric_limits<int>::max()) {
        return false;
    }
    // Trailing blanks are allowed but nothing else is: " 42 " gives 42, while "42x" stops at the x
    // and "4 2" stops at the second digit, and both are refused.
    while (isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    // value is written only on success, so a failed parse leaves the caller's old value in place.
    value = static_cast<int>(parsed);
    return true;
}

// Reads one size attribute of a ToneMapLut element into value. The message says whether the
// attribute is absent or not a whole number, and on failure value keeps what it held.
ErrorValue readSizeAttribute(const TiXmlElement& element, const char* name, int& value) {
    const std::string* text = element.Attribute(std::string(name));
    if (text == nullptr) {
        return ErrorValue("Could not read attribute %s of ToneMapLut element in Look XML: %s.",
                          name, "attribute is missing");
    }
    if (!parseInteger(*text, value)) {
        return ErrorValue("Could not read attribute %s of ToneMapLut element in Look XML: %s.",
                          name, "value is not an integer");
    }
    return ErrorValue();
}

// Numbers of a value element, read as the C locale writes them.
class ValueStream {
public:
    // The classic locale fixes the decimal point to '.', so "0.5" reads the same under any global
    // locale.
    explicit ValueStream(const std::string& text) : stream_(text) {
        stream_.imbue(std::locale::classic());
    }

    // eof is set only once a read has run into the end of the text, so this is true after a number
    // that ends exactly at the end, but not after one followed by blanks.
    bool atEnd() const { return stream_.eof(); }
    bool readable() const { return stream_.good(); }
    // operator>> skips leading white space, including the restored line breaks, and sets failbit
    // when no number can be read.
    bool read(double& value) {
        stream_ >> value;
        return !stream_.fail();
    }

private:
    std::istringstream stream_;
};

// Reads exactly three numbers from the element's text into values, which refers to a member
// triple, so numbers read before a failure stay written. With "1 2" the third pass finds eof set
// and reports the end of the stream. With "1 2 " the trailing blank keeps eof clear, so the third
// read fails and reports an invalid value. Numbers after the third are ignored.
ErrorValue readTriple(const TiXmlElement& element, const char* what, double (&values)[3]) {
    std::string text;
    if (!LutText::appendTextChildren(element, text)) {
        return ErrorValue("TorvaLookFile::setXML: Could not parse look data");
    }
    ValueStream stream(text);
    for (int i = 0; i < 3; ++i) {
        if (stream.atEnd()) {
            return ErrorValue("unexpected end of stream while trying to read value for %s", what);
        }
        if (!stream.readable()) {
            return ErrorValue("failed to read stream");
        }
        if (!stream.read(values[i])) {
            return ErrorValue("invalid value for %s", what);
        }
    }
    return ErrorValue();
}

}  // namespace

// The tone-map table starts with no rows or columns, so getToneMapLut gives null until a
// ToneMapLut element has been read.
TorvaLookFile::TorvaLookFile() : toneMap_(0, 0) {}

TorvaLookFile::~TorvaLookFile() = default;

void TorvaLookFile::getPrinterLights(double& r, double& g, double& b) const {
    r = printerLights_[0];
    g = printerLights_[1];
    b = printerLights_[2];
}
void TorvaLookFile::getSlope(double& r, double& g, double& b) const {
    r = slope_[0];
    g = slope_[1];
    b = slope_[2];
}
void TorvaLookFile::getOffset(double& r, double& g, double& b) const {
    r = offset_[0];
    g = offset_[1];
    b = offset_[2];
}
void TorvaLookFile::getPower(double& r, double& g, double& b) const {
    r = power_[0];
    g = power_[1];
    b = power_[2];
}

// rows and cols are what the attributes said, even when the table was emptied after its values
// failed to read, so callers must test the pointer and not the sizes.
const unsigned short* TorvaLookFile::getToneMapLut(int& rows, int& cols) const {
    rows = rows_;
    cols = cols_;
    return toneMap_.isEmpty() ? nullptr : toneMap_.channel(0);
}

// A null path is refused here because parse takes a null path to mean bytes in memory. readWhole
// refuses anything over kMaxFileBytes and fills reason for the message.
ErrorValue TorvaLookFile::read(const char* path) {
    if (path == nullptr) {
        return ErrorValue("Error reading XML file");
    }
    std::string bytes;
    std::string reason;
    if (RegularFile::readWhole(path, kMaxFileBytes, "a look file", bytes, reason) !=
        RegularFile::Whole::Read) {
        return ErrorValue("Error reading XML file %s: %s", path, reason.c_str());
    }
    // An empty file gets its own message here instead of a parse error.
    if (bytes.empty()) {
        return ErrorValue("Error reading XML file %s: it is empty", path);
    }
    return parse(bytes.data(), bytes.size(), path);
}

// Passing no path makes parse failures generic messages, with no file name or position.
ErrorValue TorvaLookFile::readFromBytes(const char* data, size_t size) {
    return parse(data, size, nullptr);
}

ErrorValue TorvaLookFile::parse(const char* data, size_t size, const char* path) {
    LutText::PreparedXml xml = LutText::prepareXml(data, size);
    // The parser recurses per level: deeper files would exhaust the stack.
    if (xml.depth > LutText::kMaxXmlDepth) {
        return path == nullptr ? ErrorValue("Error reading XML file")
                               : ErrorValue(
                                     "Error reading XML file %s: its XML elements nest "
                                     "more than %u levels deep",
                                     path, LutText::kMaxXmlDepth);
    }
    // Value texts are read as white-space separated numbers: line breaks are
    // plain white space here.
    LutText::restoreLineBreaks(xml.text);
    TiXmlDocument document;
    document.Parse(xml.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error()) {
        if (path == nullptr) {
            return ErrorValue("Error reading XML file");
        }
        std::string description = document.ErrorDesc();
        if (!description.empty() && description.back() == '.') {
            description.pop_back();
        }
        // The parser has no place to give for a text without any element.
        if (document.ErrorRow() > 0) {
            description += ", line " + std::to_string(document.ErrorRow()) + ", column " +
                           std::to_string(document.ErrorCol());
        }
        return ErrorValue("Error reading XML file %s: it is no well-formed XML (%s)", path,
                          description.c_str());
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        return ErrorValue("Malformed XML: No root element found");
    }
    // Only the root or its first direct child named morvel is used; a morvel element deeper down
    // is not found.
    const TiXmlElement* look =
        root->ValueStr() == "morvel" ? root : root->FirstChildElement("morvel");
    if (look == nullptr) {
        return ErrorValue("Malformed XML: No <morvel> element found");
    }
    return setXML(look);
}

ErrorValue TorvaLookFile::readToneMapLut(const TiXmlElement& element) {
    // rows is read before cols, so a bad cols leaves the new rows_ in place. The table is sized
    // cols by rows, the order that sizeAllowed and resize take, and is then filled from the
    // collected text.
    ErrorValue result = readSizeAttribute(element, "rows", rows_);
    if (result.isError()) {
        return result;
    }
    result = readSizeAttribute(element, "cols", cols_);
    if (result.isError()) {
        return result;
    }
    std::string text;
    if (!LutText::appendTextChildren(element, text)) {
        return ErrorValue("TorvaLookFile::setXML: Could not parse look data");
    }
    // Sizes below one are refused here, before the casts to uint32_t in resize could turn them
    // into huge values.
    if (rows_ < 1 || cols_ < 1 || !ZMlut<unsigned short>::sizeAllowed(cols_, rows_)) {
        return ErrorValue(
            "TorvaLookFile::setXML: ToneMapLut of %d rows and %d cols is not a table this "
            "library holds",
            rows_, cols_);
    }
    result = toneMap_.resize(static_cast<uint32_t>(cols_), static_cast<uint32_t>(rows_));
    if (result.isError()) {
        return result;
    }
    result = toneMap_.readFromBytes(text.data(), text.size(), false, false);
    if (result.isError()) {
        // Half a table is no table.
        const ErrorValue emptied = toneMap_.resize(0, 0);
        (void)emptied;
        // The result of emptying the table is dropped; the error returned is the one from reading
        // the values.
        return result;
    }
    return ErrorValue();
}

ErrorValue TorvaLookFile::setXML(const TiXmlElement* look) {
    if (look == nullptr) {
        return ErrorValue("Malformed XML: No <morvel> element found");
    }
    try {
        // Child elements are read in a fixed order: ToneMapLut, Saturation, PrinterLight and then
        // the SOPNode triples. Only the first element of each name is used.
        if (const TiXmlElement* toneMap = look->FirstChildElement("ToneMapLut")) {
            const ErrorValue result = readToneMapLut(*toneMap);
            if (result.isError()) {
                return result;
            }
        }
        if (const TiXmlElement* element = look->FirstChildElement("Saturation")) {
            std::string text;
            if (!LutText::appendTextChildren(*element, text)) {
                return ErrorValue("TorvaLookFile::setXML: Could not parse look data");
            }
            // Only the first number of the Saturation text is read; anything after it is ignored.
            ValueStream stream(text);
            if (stream.atEnd()) {
                return ErrorValue(
                    "unexpected end of stream while trying to read value for saturation");
            }
            if (!stream.readable()) {
                return ErrorValue("failed to read stream");
            }
            if (!stream.read(saturation_)) {
                return ErrorValue("invalid value for saturation");
            }
        }
        if (const TiXmlElement* element = look->FirstChildElement("PrinterLight")) {
            std::string text;
            if (!LutText::appendTextChildren(*element, text)) {
                return ErrorValue("TorvaLookFile::setXML: Could not parse look data");
            }
            ValueStream stream(text);
            for (int i = 0; i < 3; ++i) {
                if (stream.atEnd()) {
                    return ErrorValue(
                        "unexpected end of stream while trying to read value for printer lights in "
                        "loop index %d. Text: '%s'",
                        i, text.c_str());
                }
                if (!stream.readable()) {
                    return ErrorValue("failed to read stream");
                }
                if (!stream.read(printerLights_[i])) {
                    return ErrorValue("invalid value for printer lights");
                }
            }
        }
        if (const TiXmlElement* sop = look->FirstChildElement("SOPNode")) {
            // Each entry binds a reference to one member triple, so readTriple writes the slope,
            // offset and power fields directly. A missing Slope, Offset or Power element under
            // SOPNode leaves that triple as it was.
            const struct {
                const char* element;
                const char* what;
                double (&values)[3];
            } parts[] = {{"Slope", "slope", slope_},
                         {"Offset", "offset", offset_},
                         {"Power", "power", power_}};
            for (const auto& part : parts) {
                if (const TiXmlElement* element = sop->FirstChildElement(part.element)) {
                    const ErrorValue result = readTriple(*element, part.what, part.values);
                    if (result.isError()) {
                        return result;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        return ErrorValue("failed to read from stream : %s", e.what());
    }
    return ErrorValue();
}

}  // namespace ZariRarPrivate
