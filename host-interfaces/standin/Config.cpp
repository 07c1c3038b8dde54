/*
 * Keeps host configuration keys as key=value lines in a file under the host's Settings directory,
 * cached in the shared host state. Every public entry takes the host mutex, loads the file into
 * the cache on first use and answers lookups from the cache. qvrv_set_key writes the whole cache
 * back and restores the cache when the file cannot be written, so cache and file stay in step.
 */
#include "host/Config.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/Files.h"
#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

namespace {

constexpr const char* key_file_name = "host-keys.cfg";

// Keys must be non-empty and contain no '=' or line break, and values must contain no line break,
// so that each pair survives the one-line key=value format.
bool valid_key(const char* key) {
    return key && *key && !std::strpbrk(key, "=\n\r");
}

bool valid_value(const char* value) {
    return value && !std::strpbrk(value, "\n\r");
}

// Reads the key file once after the host directory changed.
void load_keys() {
    auto& host = globals();
    if (host.keys_loaded) {
        return;
    }
    host.keys.clear();
    host.keys_loaded = true;
    std::ifstream file(standin::key_file_path());
    std::string line;
    while (std::getline(file, line)) {
        // Splitting at the first '=' lets values contain '='. Lines without one or with an empty
        // key are skipped, and a later line for the same key wins. A file that cannot be opened
        // leaves the cache empty.
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0) {
            host.keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

// Rewrites the whole key file through a temporary file, so that a failed
// write leaves the old one.
bool save_keys() {
    char path[FILE_PATH_MAX];
    if (!file_ensure_directory("Settings", key_file_name, path)) {
        return false;
    }
    const std::string temporary = std::string(path) + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const auto& entry : globals().keys) {
            file << entry.first << '=' << entry.second << '\n';
        }
        // A failed flush removes the temporary file and leaves the existing key file untouched.
        if (!file.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path) == 0;
}

const char* find_key(const char* key) {
    if (!valid_key(key)) {
        return nullptr;
    }
    load_keys();
    auto found = globals().keys.find(key);
    return found == globals().keys.end() ? nullptr : found->second.c_str();
}

}  // namespace

// The default and flag arguments are not read, and an unknown or invalid key answers null.
const char* srv_get_configstr(const char* key, const char*, bool) {
    Lock lock(globals().mutex);
    return find_key(key);
}

const char* qvrv_get_key(const char* key, char* buffer) {
    Lock lock(globals().mutex);
    const char* value = find_key(key);
    // Without a buffer the cached text itself is answered. A value of QVRV_VALUE_MAX characters or
    // more answers null and leaves buffer untouched.
    if (!value || !buffer) {
        return value;
    }
    if (std::strlen(value) >= QVRV_VALUE_MAX) {
        return nullptr;
    }
    std::strcpy(buffer, value);
    return buffer;
}

bool qvrv_set_key(const char* key, const char* value) {
    if (!valid_key(key) || !valid_value(value)) {
        return false;
    }
    Lock lock(globals().mutex);
    load_keys();
    auto& keys = globals().keys;
    // The whole map is copied before the change so that a failed save can restore it exactly,
    // whether the key was new or replaced.
    const auto before = keys;
    keys[key] = value;
    if (!save_keys()) {
        keys = before;  // what is not in the file is not stored
        return false;
    }
    return true;
}

namespace standin {

std::string key_file_path() {
    const std::string settings = detail::host_path("Settings");
    // An empty settings path yields an empty file path, which load_keys cannot open, so no keys
    // are found.
    return settings.empty() ? settings : settings + "/" + key_file_name;
}

}  // namespace standin
