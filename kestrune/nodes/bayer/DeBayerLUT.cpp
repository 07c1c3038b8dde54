/*
 * Loads a debayer LUT: a text file parsed into three 65536-entry 16-bit tables. The file is first
 * tried under the given name, then inside the HX_LUT_PATH folder, then as its bare file name
 * inside that folder. On success the tables are filled; on failure it throws and the object is
 * left without tables.
 */
#include "nodes/bayer/DeBayerLUT.h"

#include <algorithm>
#include <cstdlib>

#include "core/BasicLogger.h"
#include "core/ErrorObject.h"
#include "core/RegularFile.h"

namespace {

// The whole file, when it is a regular file that is neither empty nor larger
// than a LUT file can be; false with the reason otherwise.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& reason) {
    // Any result other than Whole::Read counts as a failure, and `reason` is filled by readWhole.
    if (RegularFile::readWhole(path, DeBayerLUT::kMaxFileBytes, "a debayer LUT file", bytes,
                               reason) != RegularFile::Whole::Read) {
        return false;
    }
    if (bytes.empty()) {
        reason = "it is empty";
        return false;
    }
    return true;
}

}  // namespace

std::string DeBayerLUT::GetLUTPath() {
    const char* value = std::getenv("HX_LUT_PATH");
    if (value == nullptr) {
        if (BasicLogger* logger = BasicLogger::instance()) {
            logger->message(
                "GetEnvironmentVariableA(DeBayerLUT::GetLUTPath  -  HX_LUT_PATH... returned the "
                "errorcode %d",
                kNoFolderCode);
        }
        return std::string();
    }
    if (BasicLogger* logger = BasicLogger::instance()) {
        logger->message(
            "DeBayerLUT::GetLUTPath  -  GetEnvironmentVariableA(HX_LUT_PATH... "
            "returned successfully %s",
            value);
    }
    std::string folder = value;
    // Adds a separator only when one is missing. A value that contains any backslash gets '\',
    // e.g. "C:\luts" becomes "C:\luts\"; otherwise it gets '/'.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += folder.find('\\') != std::string::npos ? '\\' : '/';
    }
    return folder;
}

ErrorValue DeBayerLUT::LoadLUTFile(const std::string& name) {
    // Emptied first, so a throw below leaves hasTables() false.
    tables.clear();
    tables.shrink_to_fit();
    fileName = name;
    std::string bytes;
    std::string reason;
    std::string path = name;
    bool read = readWholeFile(path, bytes, reason);
    int32_t code = 0;
    if (!read) {
        const std::string folder = GetLUTPath();
        if (folder.empty()) {
            // The code stays 0 unless the folder is unset, in which case the first attempt's
            // reason is reported.
            code = kNoFolderCode;
        } else {
            path = folder + name;
            read = readWholeFile(path, bytes, reason);
            if (!read) {
                // For "luts/a.txt" with folder "/opt/l/", the attempts are "luts/a.txt", then
                // "/opt/l/luts/a.txt", then "/opt/l/a.txt". A '\' is looked for only when the name
                // has no '/'.
                size_t separator = name.rfind('/');
                if (separator == std::string::npos) {
                    separator = name.rfind('\\');
                }
                if (separator != std::string::npos) {
                    path = folder + name.substr(separator + 1);
                    read = readWholeFile(path, bytes, reason);
                }
            }
        }
    }
    if (!read) {
        // `path` is the last path tried, so the message names the final attempt.
        ErrorValue failure(code, "Error loading '%s': %s", path.c_str(), reason.c_str());
        throw failure.addMessage("LoadLUT failed.");
    }
    const ErrorObject log(0, "DeBayerLUT");
    log.debug("LoadLUTFile: Using LUT file '%s'.", path.c_str());
    parse(bytes.data(), bytes.size(), tables);
    return ErrorValue();
}

// Every entry is written once (the lines read, then the runs after them), so
// the tables are never cleared first.
void DeBayerLUT::parse(const char* text, size_t size, std::vector<uint16_t>& parsed) {
    // Sized up front, so every index written below is in range.
    parsed.resize(3 * kEntries);
    size_t position = 0;
    size_t lines = 0;
    uint16_t last[3] = {0, 0, 0};
    // Stops after 65536 entries even if the text goes on.
    while (lines < kEntries && position < size) {
        uint16_t numbers[3] = {0, 0, 0};
        for (uint16_t& number : numbers) {
            while (position < size && !(text[position] >= '0' && text[position] <= '9')) {
                ++position;
            }
            // Unsigned, so endless digits wrap instead of overflowing.
            uint32_t accumulator = 0;
            while (position < size && text[position] >= '0' && text[position] <= '9') {
                accumulator = accumulator * 10u + static_cast<uint32_t>(text[position] - '0');
                ++position;
            }
            // Keeps the low 16 bits, e.g. "70000" becomes 4464. A number that is missing when the
            // text ends becomes 0.
            number = static_cast<uint16_t>(accumulator & 0xFFFFu);
        }
        while (position < size && text[position] != '\n' && text[position] != '\r') {
            ++position;
        }
        // Consecutive line breaks are skipped together, so blank lines do not use up entries.
        while (position < size && (text[position] == '\n' || text[position] == '\r')) {
            ++position;
        }
        for (int t = 0; t < 3; ++t) {
            parsed[static_cast<size_t>(t) * kEntries + lines] = numbers[t];
            last[t] = numbers[t];
        }
        ++lines;
    }
    // The rest of each table repeats its last value, one run per table.
    for (size_t t = 0; t < 3; ++t) {
        const auto table = parsed.begin() + static_cast<std::ptrdiff_t>(t * kEntries);
        std::fill(table + static_cast<std::ptrdiff_t>(lines),
                  table + static_cast<std::ptrdiff_t>(kEntries), last[t]);
    }
}
