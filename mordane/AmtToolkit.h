#pragma once

#include <cstddef>
#include <string>

#include "amt-entry-points/AmtEntryPoints.h"

// The toolkit's entry points once bound.
struct AmtEntryPointTable {
    decltype(&::CreateAmtFile) createAmtFile = nullptr;
    decltype(&::CreateAmtTrack) createAmtTrack = nullptr;
    decltype(&::WriteAmtTrackSample) writeAmtTrackSample = nullptr;
    decltype(&::CloseAmtTrack) closeAmtTrack = nullptr;
    decltype(&::CloseAmtFile) closeAmtFile = nullptr;
    decltype(&::LoadAmtPlugins) loadAmtPlugins = nullptr;
    decltype(&::UnloadAmtPlugins) unloadAmtPlugins = nullptr;
    decltype(&::GetAmtErrorString) getAmtErrorString = nullptr;
    decltype(&::CreateMobIDs) createMobIDs = nullptr;
};

// The media toolkit library "<directory>/AMT_DLL.so", bound by name at run time. The library
// finds its own dependencies through its run path.
class AmtToolkit {
public:
    static constexpr const char* kLibraryName = "AMT_DLL.so";

    // Binds the toolkit once: true when it is, or already was, loaded. A missing library, a
    // missing entry point or a failing LoadAmtPlugins leaves it unloaded; a later call tries again.
    bool load_amt_dll(const std::string& directory);
    // Why the last load_amt_dll that failed did so.
    const std::string& load_error() const { return loadError_; }
    bool loaded() const { return loaded_; }
    // Valid only while loaded().
    const AmtEntryPointTable& entry_points() const { return entryPoints_; }
    // Calls UnloadAmtPlugins when the toolkit was loaded, and clears the loaded flag.
    void unload_plugins();

    // Logs "Error in <entry point>: <text>\n" with the toolkit's text for `code` and copies the
    // text into `text` (at most `length` bytes, NUL in the last one). Returns false.
    bool report_error(const char* entryPoint, AmtResult code, char* text, size_t length) const;
    bool report_write_error(AmtResult code, char* text, size_t length) const {
        return report_error("WriteAmtTrackSample", code, text, length);
    }

private:
    bool refuse(const std::string& reason);

    AmtEntryPointTable entryPoints_;
    bool loaded_ = false;
    std::string loadError_;
};
