#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/Export.h"

// A named log source. Lines read <kind prefix><name>::<text>, where the prefix
// and the name are always literal text.
class ErrorObject {
public:
    enum Kind : int32_t { PLAIN = 0, DEVICE = 1 };

    ErrorObject(int32_t kind, const std::string& name);
    virtual ~ErrorObject();

    void error(const char* format, ...) const KESTRUNE_PRINTF(2, 3);
    void message(const char* format, ...) const KESTRUNE_PRINTF(2, 3);
    void warning(const char* format, ...) const KESTRUNE_PRINTF(2, 3);
    void debug(const char* format, ...) const KESTRUNE_PRINTF(2, 3);

    void error(const std::string& text) const;
    void message(const std::string& text) const;
    void warning(const std::string& text) const;
    void debug(const std::string& text) const;

    const std::string& getName() const { return name_; }
    int32_t getKind() const { return kind_; }

protected:
    void setName(const std::string& name) { name_ = name; }
    void emitV(int level, const char* format, va_list arguments) const KESTRUNE_PRINTF(3, 0);
    void emit(int level, const std::string& text) const;

private:
    std::string name_;
    int32_t kind_;
};

namespace Oxel {

// The unnamed log source of free functions and catch handlers.
class DummyLogReplacement : public ErrorObject {
public:
    DummyLogReplacement() : ErrorObject(PLAIN, std::string()) {}
    // Emits the text at ERR and empties it.
    void log(std::string& text) const;
};

namespace {
// Every source file has its own instance.
[[maybe_unused]] const DummyLogReplacement fileLog;
}  // namespace

}  // namespace Oxel
