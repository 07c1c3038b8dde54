/*
 * Holds the process-wide debug flag and prints printf-style messages to standard output only while
 * that flag is non-zero.
 */
#include "mordane/Console.h"

#include <cstdarg>
#include <cstdio>

namespace {

int32_t debugFlag = 0;

}  // namespace

void set_debug_flag(int32_t flag) {
    debugFlag = flag;
}

int32_t debug_flag() {
    return debugFlag;
}

void log_message(const char* format, ...) {
    if (debugFlag == 0) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}
