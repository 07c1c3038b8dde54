// The nine entry points the encoder process binds by name. Nothing is thrown
// across them: every failure becomes a result code whose text
// GetAmtErrorString gives.
#include "amt-entry-points/AmtEntryPoints.h"

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "amt-toolkit/ToolkitFile.h"

struct AmtFile {
    std::unique_ptr<amt::ToolkitFile> file;
};

namespace {

using amt::ToolkitStatus;

// Files created and not yet closed, which UnloadAmtPlugins drops.
std::mutex openFilesMutex;
std::set<AmtFile*> openFiles;

void remember(AmtFile* file) {
    std::lock_guard<std::mutex> guard(openFilesMutex);
    openFiles.insert(file);
}

void forget(AmtFile* file) {
    std::lock_guard<std::mutex> guard(openFilesMutex);
    openFiles.erase(file);
}

template <typename Operation>
AmtResult guarded(Operation operation) {
    try {
        return amt::rememberStatus(operation());
    } catch (const std::bad_alloc&) {
        return amt::rememberStatus(ToolkitStatus::failure(amt::kOutOfMemory, "out of memory"));
    } catch (const std::exception& error) {
        return amt::rememberStatus(
            ToolkitStatus::failure(amt::kEncoderError, "unexpected failure: %s", error.what()));
    }
}

ToolkitStatus noFile() {
    return ToolkitStatus::failure(amt::kBadArgument, "no toolkit file handle");
}

template <typename Operation>
AmtResult withFile(AmtFileHandle* file, Operation operation) {
    return guarded(
        [&] { return file == nullptr || *file == nullptr ? noFile() : operation(*(*file)->file); });
}

}  // namespace

AmtResult CreateAmtFile(AmtFileHandle* file, const char* path, const char* compressedDescription,
                        const char* uncompressedDescription, int32_t, int32_t) {
    return guarded([&] {
        if (file == nullptr) {
            return noFile();
        }
        *file = nullptr;
        std::unique_ptr<amt::ToolkitFile> created;
        const ToolkitStatus status =
            amt::ToolkitFile::create(path, compressedDescription, uncompressedDescription, created);
        if (status.ok()) {
            *file = new AmtFile{std::move(created)};
            remember(*file);
        }
        return status;
    });
}

AmtResult CreateAmtTrack(AmtFileHandle* file, int32_t kind, int32_t index) {
    return withFile(
        file, [&](amt::ToolkitFile& toolkitFile) { return toolkitFile.createTrack(kind, index); });
}

AmtResult WriteAmtTrackSample(AmtFileHandle* file, int32_t track, const void* data,
                              uint32_t byteCount) {
    return withFile(file, [&](amt::ToolkitFile& toolkitFile) {
        return toolkitFile.writeSample(track, data, int64_t(byteCount));
    });
}

// Tracks end with their file.
AmtResult CloseAmtTrack(AmtFileHandle*, int32_t) {
    return amt::kOk;
}

// The handle is gone afterwards whatever the result: a clip that could not be finished is removed.
AmtResult CloseAmtFile(AmtFileHandle* file) {
    const AmtResult result =
        withFile(file, [](amt::ToolkitFile& toolkitFile) { return toolkitFile.close(); });
    if (file != nullptr) {
        forget(*file);
        const std::unique_ptr<AmtFile> closed(*file);
        *file = nullptr;
    }
    return result;
}

AmtResult LoadAmtPlugins() {
    return amt::kOk;
}

// A file still open here was never closed by its caller, which has given it up: it is dropped
// with everything written of it, and nothing of it takes a final name.
void UnloadAmtPlugins() {
    std::set<AmtFile*> dropped;
    {
        std::lock_guard<std::mutex> guard(openFilesMutex);
        dropped.swap(openFiles);
    }
    for (AmtFile* file : dropped) {
        delete file;
    }
}

const char* GetAmtErrorString(AmtResult code) {
    return amt::errorText(code);
}

// Identifiers of the written media come from the MXF writer itself.
AmtResult CreateMobIDs(AmtFileHandle*) {
    return amt::kOk;
}
