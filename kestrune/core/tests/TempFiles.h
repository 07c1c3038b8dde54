/*
 * Test helpers for files on disk. TempFolder makes a unique folder under the test temporary
 * directory and deletes it with everything inside when it goes out of scope; readBytes reads a
 * file back whole.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestrune_test {

// A fresh folder for the files of one test, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "kestrune-XXXXXX";
        // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty, the expectation
        // below reports it, and the destructor removes nothing.
        if (mkdtemp(&pattern[0]) != nullptr) {
            path_ = pattern;
        }
        EXPECT_FALSE(path_.empty());
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            // The error_code form keeps a failed removal from throwing out of the destructor.
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // Copying is deleted, so no two objects remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to the named file and answers its path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = file(name);
        // Binary and truncating, so the file holds exactly content even if it existed before.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

private:
    std::string path_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the line from parsing as a function declaration. A file that
    // cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kestrune_test
