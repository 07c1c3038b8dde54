/*
 * Sends a named source's log lines to the BasicLogger instance at one of four levels. The prefix
 * comes from the kind: empty for PLAIN, "DEVICE::" for DEVICE and "UNKNOWN::" for any other value.
 * Each level has a printf-style entry that goes through emitV and a plain-text entry that goes
 * through emit. With no logger instance, both drop the line.
 */
#include "core/ErrorObject.h"

#include "core/BasicLogger.h"
#include "core/ErrorValue.h"

ErrorObject::ErrorObject(int32_t kind, const std::string& name) : name_(name), kind_(kind) {}

ErrorObject::~ErrorObject() = default;

void ErrorObject::emit(int level, const std::string& text) const {
    const char* prefix = kind_ == PLAIN ? "" : (kind_ == DEVICE ? "DEVICE::" : "UNKNOWN::");
    if (BasicLogger* logger = BasicLogger::instance()) {
        // Only the caller's format is ever interpreted; names go in as plain text.
        logger->dispatch(level, "%s%s::%s", prefix, name_.c_str(), text.c_str());
    }
}

void ErrorObject::emitV(int level, const char* format, va_list arguments) const {
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) {
        return;
    }
    const char* prefix = kind_ == PLAIN ? "" : (kind_ == DEVICE ? "DEVICE::" : "UNKNOWN::");
    // The caller's format and arguments go on unformatted, with the prefix and name passed
    // separately from them.
    logger->dispatchSourceV(level, prefix, name_.c_str(), format, arguments);
}

// Each use defines both overloads of one level; va_end must follow emitV in the same function that
// called va_start.
#define KESTRUNE_SOURCE_ENTRY(method, level)                  \
    void ErrorObject::method(const char* format, ...) const { \
        va_list arguments;                                    \
        va_start(arguments, format);                          \
        emitV(level, format, arguments);                      \
        va_end(arguments);                                    \
    }                                                         \
    void ErrorObject::method(const std::string& text) const { \
        emit(level, text);                                    \
    }
KESTRUNE_SOURCE_ENTRY(error, LOG_ERR)
KESTRUNE_SOURCE_ENTRY(message, LOG_MSG)
KESTRUNE_SOURCE_ENTRY(warning, LOG_WAR)
KESTRUNE_SOURCE_ENTRY(debug, LOG_DBG)
#undef KESTRUNE_SOURCE_ENTRY

namespace Oxel {

// The empty name makes the line read "::" followed by the text.
void DummyLogReplacement::log(std::string& text) const {
    error(text);
    text.clear();
}

}  // namespace Oxel
