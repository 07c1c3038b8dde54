/*
 * Splits a text into entries at one separator character, and rewrites Cygwin drive paths into
 * drive-letter form.
 */
#include "core/StringList.h"

#include <cctype>

StringList::StringList(const std::string& text, char separator) : separator_(separator) {
    if (text.empty()) {
        return;
    }
    // A separator is appended when missing, so the last entry ends like the others. "a,,b" gives
    // "a", "" and "b", "a," gives only "a", and "," gives one empty entry.
    std::string terminated = text;
    if (terminated.back() != separator) {
        terminated += separator;
    }
    size_t begin = 0;
    for (size_t end = terminated.find(separator); end != std::string::npos;
         end = terminated.find(separator, begin)) {
        entries_.push_back(terminated.substr(begin, end - begin));
        begin = end + 1;
    }
}

std::string StringList::at(size_t index) const {
    return index < entries_.size() ? entries_[index] : std::string();
}

std::string convertCygwinPath(const std::string& path) {
    static const std::string prefix = "/cygdrive/";
    if (path.size() < 12 || path.compare(0, prefix.size(), prefix) != 0 ||
        !std::isalpha(static_cast<unsigned char>(path[10])) || path[11] != '/') {
        return path;
    }
    std::string converted = path.substr(prefix.size());
    // Once the prefix is gone, the first '/' follows the drive letter and becomes ":/".
    converted.replace(converted.find('/'), 1, ":/");
    return converted;
}
