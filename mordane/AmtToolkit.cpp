#include "mordane/AmtToolkit.h"

#include <dlfcn.h>

#include <cstdio>

#include "mordane/Console.h"
#include "encoder-channel/EncodeRequest.h"

namespace {

template <typename EntryPoint>
bool bind(void* library, const char* name, EntryPoint& entryPoint) {
    void* symbol = dlsym(library, name);
    entryPoint = reinterpret_cast<EntryPoint>(symbol);
    return symbol != nullptr;
}

}  // namespace

bool AmtToolkit::load_amt_dll(const std::string& directory) {
    if (loaded_) {
        return true;
    }
    // An empty directory would let the loader search its own paths for the library.
    if (directory.empty()) {
        return false;
    }
    void* library = dlopen((directory + "/" + kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    AmtEntryPointTable table;
    const bool bound = bind(library, "CreateAmtFile", table.createAmtFile) &&
                       bind(library, "CreateAmtTrack", table.createAmtTrack) &&
                       bind(library, "WriteAmtTrackSample", table.writeAmtTrackSample) &&
                       bind(library, "CloseAmtTrack", table.closeAmtTrack) &&
                       bind(library, "CloseAmtFile", table.closeAmtFile) &&
                       bind(library, "LoadAmtPlugins", table.loadAmtPlugins) &&
                       bind(library, "UnloadAmtPlugins", table.unloadAmtPlugins) &&
                       bind(library, "GetAmtErrorString", table.getAmtErrorString) &&
                       bind(library, "CreateMobIDs", table.createMobIDs);
    if (!bound || table.loadAmtPlugins() != 0) {
        return false;
    }
    entryPoints_ = table;
    loaded_ = true;
    return true;
}

void AmtToolkit::unload_plugins() {
    if (loaded_) {
        entryPoints_.unloadAmtPlugins();
        loaded_ = false;
    }
}

bool AmtToolkit::report_error(const char* entryPoint, AmtResult code, char* text,
                              size_t length) const {
    const char* toolkitText = entryPoints_.getAmtErrorString(code);
    char fallback[32];
    if (toolkitText == nullptr) {
        std::snprintf(fallback, sizeof fallback, "AMT error %d", code);
        toolkitText = fallback;
    }
    log_message("Error in %s: %s\n", entryPoint, toolkitText);
    copyFieldText(text, length, toolkitText);
    return false;
}
