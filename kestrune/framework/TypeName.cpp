/*
 * Makes a type_info's mangled name readable with the Itanium ABI demangler, and falls back to the
 * raw name.
 */
#include "framework/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string demangledTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler's buffer is malloc-allocated, so std::free releases it.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !readable) {
        return type.name();
    }
    return readable.get();
}
