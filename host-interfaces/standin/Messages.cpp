/*
 * Formats printf-style host messages into strings and stores each one with its level in the shared
 * host state, under that state's mutex. Tests read the stored messages back through messages() and
 * empty them with clear_messages(). msgdebug also returns whether debug output is on, which
 * set_debug_output sets.
 */
#include "host/Messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "standin/HostState.h"

namespace {

std::string format_text(const char* format, va_list arguments) NORVO_PRINTF(1, 0);

std::string format_text(const char* format, va_list arguments) {
    if (!format) {
        return std::string();
    }
    // vsnprintf uses up a va_list, so the sizing pass runs on a copy and leaves the original for
    // the real write.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length (an encoding error) and an empty result both give an empty string.
    if (length <= 0) {
        return std::string();
    }
    // One extra byte holds the terminator that vsnprintf writes; the resize then drops it. For
    // example, "%d" with 42 gives length 2, a buffer of 3, and the result "42".
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(size_t(length));
    return text;
}

void capture(standin::Level level, std::string text) {
    auto& host = standin::detail::globals();
    standin::detail::Lock lock(host.mutex);
    host.messages.push_back({level, std::move(text)});
}

}  // namespace

// This must be a macro, not a helper, because va_start needs the enclosing variadic function's own
// last named parameter, format.
#define CAPTURE_MESSAGE(level)                         \
    va_list arguments;                                 \
    va_start(arguments, format);                       \
    std::string text = format_text(format, arguments); \
    va_end(arguments);                                 \
    capture(level, std::move(text))

void msgerror(const char* format, ...) {
    CAPTURE_MESSAGE(standin::Level::error);
}
void msgwarn(const char* format, ...) {
    CAPTURE_MESSAGE(standin::Level::warning);
}
void msgcont(const char* format, ...) {
    CAPTURE_MESSAGE(standin::Level::continuation);
}

int msgdebug(const char* format, ...) {
    CAPTURE_MESSAGE(standin::Level::debug);
    // capture's lock has already been released, so taking the mutex again here cannot deadlock.
    standin::detail::Lock lock(standin::detail::globals().mutex);
    return standin::detail::globals().debug_output ? 1 : 0;
}

namespace standin {

std::vector<Message> messages() {
    detail::Lock lock(detail::globals().mutex);
    return detail::globals().messages;
}

void clear_messages() {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().messages.clear();
}

void set_debug_output(bool on) {
    detail::Lock lock(detail::globals().mutex);
    detail::globals().debug_output = on;
}

}  // namespace standin
