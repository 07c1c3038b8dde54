/*
 * Stands in for the media toolkit's entry points. Each call logs one line with its arguments and
 * outcome, then does what the script's matching rule says: return a code, throw, or sleep and
 * return 0. Scripted calls look up their Action first, write the line, and only then perform the
 * action, so a throwing or sleeping call is already in the log. Created files are heap AmtFile
 * objects numbered from a shared atomic counter and kept in a mutex-guarded set, so CloseAmtFile
 * and UnloadAmtPlugins can each free what is still open.
 */
#include "mordane/tests/recording-toolkit/RecordingToolkit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "amt-entry-points/AmtEntryPoints.h"

struct AmtFile {
    int number;
};

namespace {

// Numbers handed to created files start at 1; file=0 in a log line means the call named no file.
std::atomic<int> fileCount{0};
// Files not closed yet: UnloadAmtPlugins drops them, as the real stand-in does.
std::mutex openFilesMutex;
std::set<AmtFile*> openFiles;

// A default Action is a result of 0, which is what a call that no rule matches gives.
struct Action {
    enum Kind { Result, Throw, Sleep } kind = Result;
    int32_t value = 0;
};

// The action of the first rule for `entryPoint` (and `argument`, where the rule names one).
Action scripted(const char* entryPoint, int32_t argument) {
    const char* scriptPath = std::getenv(kRecordingScriptVariable);
    // The script is reopened on every call, so edits made between calls take effect. With the
    // variable unset the open fails and the loop reads nothing.
    std::ifstream script(scriptPath != nullptr ? scriptPath : "");
    for (std::string line; std::getline(script, line);) {
        std::istringstream words(line);
        std::string target;
        std::string action;
        words >> target >> action;
        // In "WriteAmtTrackSample:2 7" the part after the colon must equal argument. Calls that
        // pass -1 therefore match only rules without a number or with ":-1". A target without a
        // colon matches every argument.
        const std::string::size_type colon = target.find(':');
        if (target.substr(0, colon) != entryPoint ||
            (colon != std::string::npos && std::stoi(target.substr(colon + 1)) != argument)) {
            continue;
        }
        Action found;
        if (action == "throw") {
            found.kind = Action::Throw;
        } else if (action == "sleep") {
            found.kind = Action::Sleep;
            words >> found.value;
        } else {
            // Any action other than throw and sleep is parsed as the result code.
            found.value = std::stoi(action);
        }
        return found;
    }
    return Action();
}

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

void record(const char* format, ...) {
    const char* logPath = std::getenv(kRecordingLogVariable);
    if (logPath == nullptr) {
        return;
    }
    char line[8192];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    // vsnprintf reports the untruncated length, so it is capped at 8190 to leave room for the
    // newline. A 10000-character line keeps 8190 characters, the newline replaces the terminator
    // at index 8190, and 8191 bytes are written.
    length = length < 0 ? 0 : std::min<int>(length, sizeof line - 2);
    line[length++] = '\n';
    // The log is opened for each line in append mode, so every process that inherits the variable
    // adds its lines at the file's end, one write per line.
    const int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write(fd, line, static_cast<size_t>(length)) != length) {
            std::perror("recording toolkit log");
        }
        close(fd);
    }
}

// Gives 0 when either the handle pointer or the handle it points to is null.
int fileNumber(AmtFileHandle* file) {
    return file != nullptr && *file != nullptr ? (*file)->number : 0;
}

std::string oneLine(const char* text) {
    std::string line;
    // A null text logs as (null), and newlines become \n so that each call stays on one log line.
    for (const char* c = text != nullptr ? text : "(null)"; *c != '\0'; ++c) {
        line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    }
    return line;
}

// Throw raises std::runtime_error out of the entry point. Sleep blocks the calling thread for
// value milliseconds and then succeeds.
AmtResult perform(const Action& action) {
    if (action.kind == Action::Throw) {
        throw std::runtime_error("recording toolkit");
    }
    if (action.kind == Action::Sleep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(action.value));
        return 0;
    }
    return action.value;
}

// The result a call reports in its line; a throwing call reports "throw".
std::string resultText(const Action& action) {
    return action.kind == Action::Throw
               ? "throw"
               : std::to_string(action.kind == Action::Result ? action.value : 0);
}

}  // namespace

AMT_ENTRY_POINT AmtResult CreateAmtFile(AmtFileHandle* file, const char* path,
                                        const char* compressedDescription,
                                        const char* uncompressedDescription, int32_t reserved1,
                                        int32_t reserved2) {
    const Action action = scripted("CreateAmtFile", -1);
    // A file number is taken for throw and sleep actions and for result 0; a non-zero result
    // leaves *file untouched and logs file=0. On a throw, perform raises before the handle is set.
    const bool creates = action.kind != Action::Result || action.value == 0;
    const int number = creates ? ++fileCount : 0;
    record("CreateAmtFile file=%d path=%s compressed=%s uncompressed=%s %d %d -> %s", number,
           oneLine(path).c_str(), oneLine(compressedDescription).c_str(),
           oneLine(uncompressedDescription).c_str(), reserved1, reserved2,
           resultText(action).c_str());
    const AmtResult result = perform(action);
    if (creates) {
        *file = new AmtFile{number};
        std::lock_guard<std::mutex> guard(openFilesMutex);
        openFiles.insert(*file);
    }
    return result;
}

AMT_ENTRY_POINT AmtResult CreateAmtTrack(AmtFileHandle* file, int32_t kind, int32_t index) {
    // The rule's number is matched against the track index.
    const Action action = scripted("CreateAmtTrack", index);
    record("CreateAmtTrack file=%d kind=%d index=%d -> %s", fileNumber(file), kind, index,
           resultText(action).c_str());
    return perform(action);
}

AMT_ENTRY_POINT AmtResult WriteAmtTrackSample(AmtFileHandle* file, int32_t track, const void* data,
                                              uint32_t byteCount) {
    // Rules select by track. The logged data is the FNV-1a checksum of byteCount bytes, which
    // ToolkitRecording::Checksum renders the same way.
    const Action action = scripted("WriteAmtTrackSample", track);
    record("WriteAmtTrackSample file=%d track=%d bytes=%u data=%08x -> %s", fileNumber(file), track,
           byteCount, recordingChecksum(data, byteCount), resultText(action).c_str());
    return perform(action);
}

// Not scripted: it always logs and returns 0.
AMT_ENTRY_POINT AmtResult CloseAmtTrack(AmtFileHandle* file, int32_t track) {
    record("CloseAmtTrack file=%d track=%d", fileNumber(file), track);
    return 0;
}

// The file is gone whatever the result, as a file whose close failed cannot be closed again.
AMT_ENTRY_POINT AmtResult CloseAmtFile(AmtFileHandle* file) {
    const Action action = scripted("CloseAmtFile", -1);
    record("CloseAmtFile file=%d -> %s", fileNumber(file), resultText(action).c_str());
    // The unique_ptr owns the handle from here, so it is deleted when the call returns, including
    // when perform throws. Erasing it from openFiles first keeps UnloadAmtPlugins from deleting it
    // again.
    std::unique_ptr<AmtFile> closed(file != nullptr ? *file : nullptr);
    if (file != nullptr) {
        std::lock_guard<std::mutex> guard(openFilesMutex);
        openFiles.erase(*file);
        *file = nullptr;
    }
    return perform(action);
}

AMT_ENTRY_POINT AmtResult LoadAmtPlugins() {
    const Action action = scripted("LoadAmtPlugins", -1);
    record("LoadAmtPlugins -> %s", resultText(action).c_str());
    return perform(action);
}

AMT_ENTRY_POINT void UnloadAmtPlugins() {
    record("UnloadAmtPlugins");
    std::lock_guard<std::mutex> guard(openFilesMutex);
    // Deletes every file created and not yet closed, then empties the set so those handles are not
    // freed a second time.
    for (AmtFile* file : openFiles) {
        delete file;
    }
    openFiles.clear();
}

AMT_ENTRY_POINT const char* GetAmtErrorString(AmtResult code) {
    record("GetAmtErrorString code=%d", code);
    // thread_local, so the returned pointer stays valid until the same thread asks again.
    thread_local std::string text;
    text = "Recorded error " + std::to_string(code);
    if (code >= kRecordingLongTextCode) {
        // Pads with dots to 100 characters: "Recorded error 1000" has 19 characters and gets 81
        // dots.
        text.resize(100, '.');
    }
    return text.c_str();
}

#ifndef RECORDING_TOOLKIT_WITHOUT_CREATE_MOB_IDS
// Compiled only without RECORDING_TOOLKIT_WITHOUT_CREATE_MOB_IDS; it logs and returns 0.
AMT_ENTRY_POINT AmtResult CreateMobIDs(AmtFileHandle* file) {
    record("CreateMobIDs file=%d", fileNumber(file));
    return 0;
}
#endif
