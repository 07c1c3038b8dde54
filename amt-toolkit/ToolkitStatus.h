#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define AMT_PRINTF(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))

namespace amt {

// Result codes of the toolkit entry points; 0 is success.
enum ToolkitCode : int32_t {
    kOk = 0,
    kBadArgument = 1,     // a null handle or pointer, an unknown track
    kBadDescription = 2,  // a media description that is unreadable or not supported
    kFileError = 3,       // the output directory or an output file
    kEncoderError = 4,    // the encoder or the MXF writer failed
    kBadSample = 5,       // a sample of the wrong size for its track
    kOutOfMemory = 6,
    kCodeCount = 7,
};

// The encoder process hands every text on in a 64-byte field.
constexpr size_t kMaxStatusText = 63;

// Outcome of one toolkit operation: a code and, on failure, a text of at
// most kMaxStatusText characters.
class ToolkitStatus {
public:
    ToolkitStatus() = default;
    static ToolkitStatus failure(int32_t code, const char* format, ...) AMT_PRINTF(2, 3);
    // A failure about a file: `before` + `name` + `after`. Where the whole does not fit, the
    // middle of the name gives way, so that the cause after it is kept.
    static ToolkitStatus fileFailure(int32_t code, std::string before, std::string name,
                                     std::string after);

    bool ok() const { return code_ == kOk; }
    int32_t code() const { return code_; }
    const std::string& text() const { return text_; }

    // The same failure with `suffix` at the end of its text; the older text
    // is cut where both would not fit (a file's name first, as above).
    ToolkitStatus withSuffix(const char* suffix) const;

private:
    void fitFileText();

    int32_t code_ = kOk;
    std::string text_;
    // The parts of a file failure's whole text; empty name for other failures.
    std::string before_;
    std::string name_;
    std::string after_;
};

// Keeps the latest text of each code for GetAmtErrorString and returns the
// status's code. The texts live as long as the process.
int32_t rememberStatus(const ToolkitStatus& status);
// The latest text remembered under `code`, or the code's general text.
const char* errorText(int32_t code);

}  // namespace amt
