#pragma once

#include <cstdint>

#define MORDANE_PRINTF(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))

// The debug flag of the process, set by every ENCODE_INIT; while it is non-zero every request is
// logged on the console.
void set_debug_flag(int32_t flag);
int32_t debug_flag();

// printf-style console line, written only while the debug flag is set.
void log_message(const char* format, ...) MORDANE_PRINTF(1, 2);
