#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Numbers of graph descriptions and their data files, always read with a '.'
// as the decimal point whatever the process locale is.
namespace graph_numbers {

// The leading decimal number after blanks (optional sign), limited to 32 bits;
// 0 when there is none. Trailing text is ignored.
int32_t leadingInt(const std::string& text);
double leadingDouble(const std::string& text);

// Reads whitespace-separated numbers one after the other; stops at the end of
// the text or at a token that is no number.
class NumberReader {
public:
    explicit NumberReader(const std::string& text) : text_(text) {}

    bool nextInteger(long& value);
    bool nextDouble(double& value);
    // True once a token that is no number stopped the reader.
    bool stoppedOnText() const { return stoppedOnText_; }

private:
    bool atEnd();

    const std::string& text_;
    size_t position_ = 0;
    bool stoppedOnText_ = false;
};

}  // namespace graph_numbers
