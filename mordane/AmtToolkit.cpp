/*
 * Loads the media toolkit library from a directory at run time, binds each named entry point into
 * a table and starts the toolkit's plug-ins. The object switches to loaded and keeps the table
 * only when all of these steps succeed. Any failure stores its reason for load_error and leaves
 * the object unloaded, so a later call starts over. unload_plugins undoes the plug-in start and
 * clears the loaded state. report_error turns a toolkit result code into a logged line and into
 * text for the caller.
 */
#include "mordane/AmtToolkit.h"

#include <dlfcn.h>

#include <cstdio>

#include "mordane/Console.h"
#include "encoder-channel/EncodeRequest.h"

namespace {

// Looks the symbol up and stores it in the caller's pointer, null when it is absent; returns true
// only when it was found.
template <typename EntryPoint>
bool bind(void* library, const char* name, EntryPoint& entryPoint) {
    void* symbol = dlsym(library, name);
    entryPoint = reinterpret_cast<EntryPoint>(symbol);
    return symbol != nullptr;
}

}  // namespace

bool AmtToolkit::load_amt_dll(const std::string& directory) {
    // Once loaded, a later call returns at once and ignores its directory, even if it names a
    // different one.
    if (loaded_) {
        return true;
    }
    // An empty directory would let the loader search its own paths for the library.
    if (directory.empty()) {
        return refuse("no toolkit directory");
    }
    // RTLD_NOW resolves the library's symbols at open time, so an unresolved dependency fails here
    // rather than at a later request; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* library = dlopen((directory + "/" + kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return refuse(reason != nullptr ? reason : "cannot load the toolkit");
    }
    AmtEntryPointTable table;
    const char* missing = nullptr;
    // Records the name that failed. The && chain below stops at the first absent name, so with
    // CloseAmtTrack missing the reason reads "the toolkit has no entry point CloseAmtTrack".
    const auto bound = [&](const char* name, auto& entryPoint) {
        missing = bind(library, name, entryPoint) ? nullptr : name;
        return missing == nullptr;
    };
    if (!(bound("CreateAmtFile", table.createAmtFile) &&
          bound("CreateAmtTrack", table.createAmtTrack) &&
          bound("WriteAmtTrackSample", table.writeAmtTrackSample) &&
          bound("CloseAmtTrack", table.closeAmtTrack) &&
          bound("CloseAmtFile", table.closeAmtFile) &&
          bound("LoadAmtPlugins", table.loadAmtPlugins) &&
          bound("UnloadAmtPlugins", table.unloadAmtPlugins) &&
          bound("GetAmtErrorString", table.getAmtErrorString) &&
          bound("CreateMobIDs", table.createMobIDs))) {
        return refuse(std::string("the toolkit has no entry point ") + missing);
    }
    // Plug-ins start only after every entry point is bound; a result of 3, for example, gives the
    // reason "LoadAmtPlugins gave 3".
    const AmtResult plugins = table.loadAmtPlugins();
    if (plugins != 0) {
        return refuse("LoadAmtPlugins gave " + std::to_string(plugins));
    }
    // The table is copied in only now, so entryPoints_ is never left half bound.
    entryPoints_ = table;
    loaded_ = true;
    return true;
}

bool AmtToolkit::refuse(const std::string& reason) {
    loadError_ = reason;
    return false;
}

void AmtToolkit::unload_plugins() {
    if (loaded_) {
        entryPoints_.unloadAmtPlugins();
        // Clearing the flag makes toolkit_ready refuse later requests until a new load_amt_dll
        // succeeds.
        loaded_ = false;
    }
}

bool AmtToolkit::report_error(const char* entryPoint, AmtResult code, char* text,
                              size_t length) const {
    const char* toolkitText = entryPoints_.getAmtErrorString(code);
    char fallback[32];
    // A null text from the toolkit falls back to a numbered message; "AMT error -7" fits easily in
    // 32 bytes.
    if (toolkitText == nullptr) {
        std::snprintf(fallback, sizeof fallback, "AMT error %d", code);
        toolkitText = fallback;
    }
    log_message("Error in %s: %s\n", entryPoint, toolkitText);
    copyFieldText(text, length, toolkitText);
    return false;
}
