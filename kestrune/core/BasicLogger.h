#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/Export.h"

// Log levels, in the order of the switches.
enum LogLevel : int { LOG_ERR = 0, LOG_WAR = 1, LOG_MSG = 2, LOG_DBG = 3 };
constexpr int kLogLevelCount = 4;

// One destination of log lines; a host may derive its own and add it with
// BasicLogger::addOutput. The switches are atomic so that a host may change
// levels while decoders log in other threads.
class KESTRUNE_API BasicLoggerOutput {
public:
    explicit BasicLoggerOutput(std::string name);
    virtual ~BasicLoggerOutput();
    virtual void write(const char* text) = 0;
    virtual void beginLine(const char* text);

    // Time stamp, level tag, text and "\n", when the level is switched on.
    void line(int level, const char* text);
    void setLevel(int level, bool on);
    bool levelOn(int level) const;
    const std::string& name() const { return name_; }

private:
    std::atomic<bool> levels_[kLogLevelCount];
    std::string name_;
};

// The process-wide logger.
class KESTRUNE_API BasicLogger {
public:
    // Longest text of one dispatched line.
    static constexpr size_t kMaxLineLength = 511;

    // The logger, created on first use; null when it cannot be created.
    static BasicLogger* instance();

    virtual ~BasicLogger();

    void error(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    void warning(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    void message(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    void debug(const char* format, ...) KESTRUNE_PRINTF(2, 3);

    // Both are safe while other threads log. The logger never deletes an
    // output: it must live as long as the process.
    void setAllLevels(bool on);
    void addOutput(BasicLoggerOutput* output);
    bool levelOn(int level) const;
    // Whether some output writes lines of the level now.
    bool anyOutputTakes(int level);
    int32_t lineLength() const { return lineLength_; }

    // Level entry: checks the logger's switch under the level mutex.
    void logV(int level, const char* format, va_list arguments) KESTRUNE_PRINTF(3, 0);
    // Formats one line and hands it to every output; takes only the dispatch mutex.
    void dispatchV(int level, const char* format, va_list arguments) KESTRUNE_PRINTF(3, 0);
    void dispatch(int level, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    // The line of a named log source: prefix, name and "::" taken literally,
    // then the caller's formatted text (cut at ErrorValue's message length).
    // Nothing is formatted when no output takes the level.
    void dispatchSourceV(int level, const char* prefix, const char* name, const char* format,
                         va_list arguments) KESTRUNE_PRINTF(5, 0);

    // "OXEL_LOGGER_LINELEN": a leading decimal number; unset or below 1 gives 512.
    static int32_t parseLineLength(const char* value);

private:
    KESTRUNE_HIDDEN BasicLogger();
    KESTRUNE_HIDDEN bool outputTakesLocked(int level) const;

    std::atomic<bool> levels_[kLogLevelCount];
    int32_t lineLength_;
    std::vector<BasicLoggerOutput*> outputs_;
    std::mutex levelMutex_;
    std::mutex dispatchMutex_;
};
