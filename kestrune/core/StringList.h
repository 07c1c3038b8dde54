#pragma once

#include <string>
#include <vector>

// A text split at one separator character; a trailing separator adds no entry.
class StringList {
public:
    StringList(const std::string& text, char separator);
    size_t size() const { return entries_.size(); }
    // The entry at index, or "" when index is not below size().
    std::string at(size_t index) const;
    char separator() const { return separator_; }

private:
    std::vector<std::string> entries_;
    char separator_;
};

// "/cygdrive/d/clips/a.raw" becomes "d:/clips/a.raw"; other paths stay as they are.
std::string convertCygwinPath(const std::string& path);
