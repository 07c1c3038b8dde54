#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ErrorValue.h"

// Three 16-bit tables of 65536 entries from a text file: line i holds entry i
// of the three tables. A file not found under its name is looked for in the
// folder named by "HX_LUT_PATH".
class DeBayerLUT {
public:
    static constexpr size_t kEntries = 65536;
    // The code of the failure when "HX_LUT_PATH" is not set.
    static constexpr int32_t kNoFolderCode = 203;
    // No LUT file is larger: the 65536 lines read, of three numbers of at
    // most five digits, take 1.2 MiB even with two-byte line breaks; the rest
    // is room for other separators and longer numbers. Only regular files are
    // read, and a larger one is refused unread.
    static constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;

    // The folder from "HX_LUT_PATH", ending in a separator, or empty; the whole
    // value is used, however long.
    static std::string GetLUTPath();
    // Throws ErrorValue "LoadLUT failed." in front of "Error loading '<path>':
    // <reason>" when no attempt could be read; the object then has no tables.
    ErrorValue LoadLUTFile(const std::string& name);
    // Parses the text into 3 x 65536 entries (table 0, then 1, then 2),
    // written over `tables` whatever it held, so a caller can reuse them.
    static void parse(const char* text, size_t size, std::vector<uint16_t>& tables);

    const std::string& getFileName() const { return fileName; }
    bool hasTables() const { return !tables.empty(); }
    // Entry i of table t; the tables must be loaded.
    uint16_t entry(int table, size_t i) const {
        return tables[static_cast<size_t>(table) * kEntries + i];
    }

    std::string fileName;
    std::vector<uint16_t> tables;
};
