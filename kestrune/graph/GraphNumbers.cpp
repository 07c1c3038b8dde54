/*
 * Reads numbers with the "C" locale, so '.' is the decimal point whatever the process locale is.
 * leadingInt and leadingDouble parse one leading number and ignore the rest. NumberReader keeps a
 * position in text it does not own: each next call skips blanks, parses one token, and moves past
 * it. The first token that fails to parse sets stoppedOnText_, and from then on atEnd reports true
 * and every later call returns false.
 */
#include "graph/GraphNumbers.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <locale.h>

namespace graph_numbers {
namespace {

// The locale is built on first use and then shared by every parse.
locale_t classicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtol returns a long, which may be 64 bits. Out-of-range values saturate instead of wrapping,
// so "5000000000" gives INT32_MAX.
int32_t limited(long value) {
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t leadingInt(const std::string& text) {
    return limited(strtol_l(text.c_str(), nullptr, 10, classicLocale()));
}

double leadingDouble(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, classicLocale());
}

// Blanks are consumed here, so text ending in spaces counts as ended and no call reports a failed
// token for them.
bool NumberReader::atEnd() {
    while (position_ < text_.size() &&
           std::isspace(static_cast<unsigned char>(text_[position_])) != 0) {
        ++position_;
    }
    return position_ >= text_.size() || stoppedOnText_;
}

bool NumberReader::nextInteger(long& value) {
    if (atEnd()) {
        return false;
    }
    const char* start = text_.c_str() + position_;
    char* end = nullptr;
    value = strtol_l(start, &end, 10, classicLocale());
    // Nothing was consumed, so the position stays on the bad token and the latched flag stops all
    // further reads.
    if (end == start) {
        stoppedOnText_ = true;
        return false;
    }
    position_ += static_cast<size_t>(end - start);
    return true;
}

bool NumberReader::nextDouble(double& value) {
    if (atEnd()) {
        return false;
    }
    const char* start = text_.c_str() + position_;
    char* end = nullptr;
    value = strtod_l(start, &end, classicLocale());
    if (end == start) {
        stoppedOnText_ = true;
        return false;
    }
    position_ += static_cast<size_t>(end - start);
    return true;
}

}  // namespace graph_numbers
