/*
 * Collects printf-style log lines and fans them out to registered outputs, each of which adds a
 * local time stamp and a level tag. The lazily created process-wide logger has two mutexes: the
 * level mutex guards its own switches, and the dispatch mutex guards the output list and
 * formatting. Every path that takes both takes the level mutex first. The level methods check the
 * logger's switch in logV, while dispatchV and dispatchSourceV consult only the outputs' switches.
 * logError, logWarning and logDebug prepend a process-wide sequence number.
 */
#include "core/BasicLogger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "core/BasicLoggerInternal.h"
#include "core/ErrorValue.h"

namespace {
// Indexed by LogLevel, so LOG_WAR (1) writes " WAR: " between the time stamp and the text.
const char* const kLevelTags[kLogLevelCount] = {" ERR: ", " WAR: ", " MSG: ", " DBG: "};

// Process-wide line counter of logError, logWarning and logDebug.
std::atomic<int32_t> numberedLineCounter{0};

std::mutex loggerCreationMutex;
std::atomic<BasicLogger*> loggerInstance{nullptr};

// Guards every index into the level arrays and kLevelTags, so an out-of-range level from a host is
// dropped instead of read past the four entries.
bool validLevel(int level) {
    return level >= 0 && level < kLogLevelCount;
}
}  // namespace

std::string formatLocalTime(time_t when) {
    struct tm local = {};
    localtime_r(&when, &local);
    char text[64] = {};
    snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// A new output takes every level; addOutput then overwrites these with the logger's current
// switches.
BasicLoggerOutput::BasicLoggerOutput(std::string name) : name_(std::move(name)) {
    for (auto& level : levels_) {
        level.store(true);
    }
}

BasicLoggerOutput::~BasicLoggerOutput() = default;

void BasicLoggerOutput::beginLine(const char*) {}

void BasicLoggerOutput::setLevel(int level, bool on) {
    if (validLevel(level)) {
        levels_[level].store(on);
    }
}

bool BasicLoggerOutput::levelOn(int level) const {
    return validLevel(level) && levels_[level].load();
}

// One line is four writes, so an output receives it in pieces, with beginLine seeing the whole
// text first. A switched-off level writes nothing, not even the time stamp.
void BasicLoggerOutput::line(int level, const char* text) {
    if (!levelOn(level)) {
        return;
    }
    beginLine(text);
    write(formatLocalTime(time(nullptr)).c_str());
    write(kLevelTags[level]);
    write(text);
    write("\n");
}

BasicLoggerConsole::BasicLoggerConsole() : BasicLoggerOutput("console") {}

// One flush per write at most, and since line() writes "\n" last, each log line reaches the
// console as it ends.
void BasicLoggerConsole::write(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::cout << text;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n' || *c == '\r') {
            std::cout.flush();
            break;
        }
    }
}

// strtol stops at the first non-digit, so "80x" gives 80. "0", "-5", text without digits (parsed
// as 0) and values above INT32_MAX all give 512.
int32_t BasicLogger::parseLineLength(const char* value) {
    if (value == nullptr) {
        return 512;
    }
    const long parsed = strtol(value, nullptr, 10);
    if (parsed < 1 || parsed > INT32_MAX) {
        return 512;
    }
    return static_cast<int32_t>(parsed);
}

BasicLogger::BasicLogger() : lineLength_(parseLineLength(getenv("OXEL_LOGGER_LINELEN"))) {
    for (auto& level : levels_) {
        level.store(true);
    }
}

BasicLogger::~BasicLogger() = default;

// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the console already added. A failed allocation stores nothing, so a later call tries again.
BasicLogger* BasicLogger::instance() {
    BasicLogger* logger = loggerInstance.load(std::memory_order_acquire);
    if (logger != nullptr) {
        return logger;
    }
    std::lock_guard<std::mutex> lock(loggerCreationMutex);
    logger = loggerInstance.load(std::memory_order_relaxed);
    if (logger == nullptr) {
        logger = new (std::nothrow) BasicLogger();
        if (logger == nullptr) {
            fputs("ERROR: Could not initialise error logging system.\n", stderr);
            return nullptr;
        }
        // The console is a singleton of its own; both live until the process ends.
        static BasicLoggerConsole* console = new BasicLoggerConsole();
        logger->addOutput(console);
        loggerInstance.store(logger, std::memory_order_release);
    }
    return logger;
}

bool BasicLogger::levelOn(int level) const {
    return validLevel(level) && levels_[level].load();
}

// The output list changes and is walked only under the dispatch mutex, so a
// host may add an output or switch levels while decoders log; the level mutex
// first keeps the lock order of the level entries.
void BasicLogger::setAllLevels(bool on) {
    std::lock_guard<std::mutex> levelLock(levelMutex_);
    std::lock_guard<std::mutex> dispatchLock(dispatchMutex_);
    for (auto& level : levels_) {
        level.store(on);
    }
    // Every output gets the same value at every level, overwriting any per-output setLevel
    // choices.
    for (BasicLoggerOutput* output : outputs_) {
        for (int level = 0; level < kLogLevelCount; ++level) {
            output->setLevel(level, on);
        }
    }
}

void BasicLogger::addOutput(BasicLoggerOutput* output) {
    if (output == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> levelLock(levelMutex_);
    std::lock_guard<std::mutex> dispatchLock(dispatchMutex_);
    // Copying and pushing under both mutexes keeps a concurrent setAllLevels from leaving the new
    // output out of step.
    for (int level = 0; level < kLogLevelCount; ++level) {
        output->setLevel(level, levels_[level].load());
    }
    outputs_.push_back(output);
}

void BasicLogger::dispatchV(int level, const char* format, va_list arguments) {
    if (!validLevel(level)) {
        return;
    }
    std::lock_guard<std::mutex> lock(dispatchMutex_);
    // vsnprintf cuts text beyond 511 characters, and the va_copy leaves the caller's list
    // untouched. A null format still sends an empty line with time stamp and tag.
    char text[kMaxLineLength + 1] = {};
    if (format != nullptr) {
        va_list copy;
        va_copy(copy, arguments);
        vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
    }
    for (BasicLoggerOutput* output : outputs_) {
        output->line(level, text);
    }
}

// The caller must hold dispatchMutex_.
bool BasicLogger::outputTakesLocked(int level) const {
    for (const BasicLoggerOutput* output : outputs_) {
        if (output->levelOn(level)) {
            return true;
        }
    }
    return false;
}

bool BasicLogger::anyOutputTakes(int level) {
    std::lock_guard<std::mutex> lock(dispatchMutex_);
    return outputTakesLocked(level);
}

void BasicLogger::dispatchSourceV(int level, const char* prefix, const char* name,
                                  const char* format, va_list arguments) {
    if (!validLevel(level)) {
        return;
    }
    std::lock_guard<std::mutex> lock(dispatchMutex_);
    // Returns before any formatting when no output takes the level, so a silenced source costs one
    // lock and a walk of the list.
    if (!outputTakesLocked(level)) {
        return;
    }
    // Stack buffers only: a silent frame road must not touch the heap.
    char text[ErrorValue::kMaxMessageLength + 1];
    text[0] = '\0';
    if (format != nullptr) {
        va_list copy;
        va_copy(copy, arguments);
        vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
    }
    char line[kMaxLineLength + 1] = {};
    // Prefix "P", name "N" and text "x" give "PN::x"; the joined line is cut again at
    // kMaxLineLength.
    snprintf(line, sizeof line, "%s%s::%s", prefix, name, text);
    for (BasicLoggerOutput* output : outputs_) {
        output->line(level, line);
    }
}

void BasicLogger::dispatch(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    dispatchV(level, format, arguments);
    va_end(arguments);
}

void BasicLogger::logV(int level, const char* format, va_list arguments) {
    // Holding the level mutex across dispatchV keeps the level-then-dispatch lock order of
    // setAllLevels and addOutput.
    std::lock_guard<std::mutex> lock(levelMutex_);
    if (levelOn(level)) {
        dispatchV(level, format, arguments);
    }
}

#define KESTRUNE_LOGGER_ENTRY(method, level)            \
    void BasicLogger::method(const char* format, ...) { \
        va_list arguments;                              \
        va_start(arguments, format);                    \
        logV(level, format, arguments);                 \
        va_end(arguments);                              \
    }
KESTRUNE_LOGGER_ENTRY(error, LOG_ERR)
KESTRUNE_LOGGER_ENTRY(warning, LOG_WAR)
KESTRUNE_LOGGER_ENTRY(message, LOG_MSG)
KESTRUNE_LOGGER_ENTRY(debug, LOG_DBG)
#undef KESTRUNE_LOGGER_ENTRY

namespace {
using LevelEntry = void (BasicLogger::*)(const char*, ...);

// fetch_add returns the old value, so the first line is numbered 0, and a number is used up even
// when no logger exists. The logger adds its own tag too: "<time> ERR: [0] ERR: text".
void numberedLine(LevelEntry entry, const char* tag, const std::string& text) {
    const long number = numberedLineCounter.fetch_add(1);
    if (BasicLogger* logger = BasicLogger::instance()) {
        (logger->*entry)("[%ld] %s: %s", number, tag, text.c_str());
    }
}
}  // namespace

// The false result lets a bool function report and fail in one statement.
bool logError(const char* format, ...) {
    KESTRUNE_FORMAT_VARIADIC(text, format);
    numberedLine(&BasicLogger::error, "ERR", text);
    return false;
}

bool logWarning(const char* format, ...) {
    KESTRUNE_FORMAT_VARIADIC(text, format);
    numberedLine(&BasicLogger::warning, "WAR", text);
    return false;
}

bool logDebug(const char* format, ...) {
    KESTRUNE_FORMAT_VARIADIC(text, format);
    numberedLine(&BasicLogger::debug, "DBG", text);
    return false;
}
