#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/ZMlut.h"

// A process-wide cache per entry type of recently read LUT files, by file
// name, handing out copies. Every cache starts switched off and nothing in the
// library switches one on; reads then go to disk.
template <typename T>
class ZMlutCache {
public:
    static constexpr size_t kCapacity = 16;

    static ZMlutCache& instance();
    static bool enabled();
    // For tests: the library itself never turns a cache on.
    static void setEnabled(bool on);

    // Fills `lut` with the table read from `name`, reading the file on a miss.
    // Without autoAdjust the cached table must have lut's size. False on
    // failure (logged), with lut cleared.
    bool copyLutData(ZMlut<T>* lut, const std::string& name, bool autoAdjust);
    // Logs the entries at debug level, most recently used first.
    void dump();

private:
    struct CacheEntry {
        std::unique_ptr<ZMlut<T>> lut;
        std::string name;
    };

    ZMlutCache() = default;
    void dumpLocked() const;
    ErrorValue fetch(ZMlut<T>& lut, const std::string& name, bool autoAdjust);

    std::mutex mutex_;
    std::list<CacheEntry> entries_;
};

extern template class ZMlutCache<unsigned long>;
extern template class ZMlutCache<unsigned short>;
extern template class ZMlutCache<float>;
