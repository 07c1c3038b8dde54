#pragma once

#include <ctime>
#include <string>

#include "core/BasicLogger.h"

// The logger's parts that only the library itself uses; core/BasicLogger.h
// holds what a host may call.

// "2011.10.21 09:05:07" in the machine's time zone.
std::string formatLocalTime(time_t when);

// Writes to the standard output stream, flushing on a line end.
class BasicLoggerConsole : public BasicLoggerOutput {
public:
    BasicLoggerConsole();
    void write(const char* text) override;
};

// Numbered process-wide log lines "[n] ERR: text"; each returns false.
bool logError(const char* format, ...) KESTRUNE_PRINTF(1, 2);
bool logWarning(const char* format, ...) KESTRUNE_PRINTF(1, 2);
bool logDebug(const char* format, ...) KESTRUNE_PRINTF(1, 2);
