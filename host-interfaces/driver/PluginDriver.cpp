/*
 * Loads an effect-node plug-in with dlopen and resolves four entry points through find_entry. All
 * four must be present for open to succeed. info() learns how much of a caller's buffer
 * FXNode_info fills by calling it twice.
 */
#include "driver/PluginDriver.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace {

template <class Function>
Function find_entry(void* library, const char* name) {
    // dlsym answers null for a missing name, and open checks for that.
    return reinterpret_cast<Function>(::dlsym(library, name));
}

}  // namespace

NodePluginDriver::~NodePluginDriver() {
    if (library_) {
        ::dlclose(library_);
    }
}

bool NodePluginDriver::open(const std::string& path) {
    if (library_) {
        error_ = "a plug-in is open already";
        return false;
    }
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* reason = ::dlerror();
        error_ = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    info_ = find_entry<FXNodeInfoFunction>(library_, "FXNode_info");
    create_ = find_entry<FXNodeCreateFunction>(library_, "FXNode_create");
    load_v2_ = find_entry<FXNodeLoadV2Function>(library_, "FXNode_loadV2");
    load_v3_ = find_entry<FXNodeLoadV3Function>(library_, "FXNode_loadV3");
    if (!info_ || !create_ || !load_v2_ || !load_v3_) {
        error_ = path + " lacks one of FXNode_info, FXNode_create, FXNode_loadV2, FXNode_loadV3";
        return false;
    }
    return true;
}

NodePluginDriver::Info NodePluginDriver::info() const {
    // Before a successful open, the result has empty texts and 0 bytes written.
    Info result{"", "", 0};
    if (!info_) {
        return result;
    }
    // Two calls over differently filled buffers show every byte written.
    constexpr size_t size = 256;
    char first[size];
    char second[size];
    std::memset(first, 0x5A, size);
    std::memset(second, 0xA5, size);
    const char* name = info_(first);
    info_(second);
    // The last index that differs in either buffer sets bytes_written to one past it. For example,
    // writing "ab" plus a terminator changes indexes 0..2, which gives 3. A byte that happens to
    // equal one fill value still differs from the other.
    for (size_t i = 0; i < size; ++i) {
        if (first[i] != char(0x5A) || second[i] != char(0xA5)) {
            result.bytes_written = i + 1;
        }
    }
    // The uuid stops at the first terminator within the written bytes. When nothing was written,
    // it is empty.
    result.uuid.assign(first, strnlen(first, std::min(result.bytes_written, size)));
    result.display_name = name ? name : "";
    return result;
}
