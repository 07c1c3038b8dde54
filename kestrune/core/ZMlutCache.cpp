/*
 * Implements the per-entry-type LUT cache as a list of up to kCapacity tables keyed by file name,
 * kept most recently used first and guarded by one mutex per instance. copyLutData takes the lock
 * and calls fetch. On a hit, fetch moves the entry to the front. On a miss, it drops the back
 * entry when the list is full, reads the file at the caller's current size and pushes the new
 * table to the front. The caller then gets the front table through assign (autoAdjust) or through
 * copy after size checks.
 */
#include "core/ZMlutCache.h"

#include <atomic>
#include <new>

#include "core/BasicLogger.h"
#include "core/LutText.h"

namespace {
template <typename T>
std::atomic<bool>& enabledSwitch() {
    // One switch per entry type, starting off; it is atomic and lives outside the cache, so
    // enabled() needs no mutex.
    static std::atomic<bool> on{false};
    return on;
}
}  // namespace

template <typename T>
ZMlutCache<T>& ZMlutCache<T>::instance() {
    static ZMlutCache cache;
    return cache;
}

template <typename T>
bool ZMlutCache<T>::enabled() {
    return enabledSwitch<T>().load();
}

template <typename T>
void ZMlutCache<T>::setEnabled(bool on) {
    enabledSwitch<T>().store(on);
}

template <typename T>
void ZMlutCache<T>::dump() {
    std::lock_guard<std::mutex> lock(mutex_);
    dumpLocked();
}

template <typename T>
void ZMlutCache<T>::dumpLocked() const {
    LutText::log(LOG_DBG, "ZMlutCache<T>::dump: Contents of lut cache:");
    for (const CacheEntry& entry : entries_) {
        if (entry.lut) {
            LutText::log(LOG_DBG, "ZMlutCache<T>::dump:   %ld %ld '%s'",
                         static_cast<long>(entry.lut->channels()),
                         static_cast<long>(entry.lut->depth()), entry.name.c_str());
        } else {
            LutText::log(LOG_DBG, "ZMlutCache<T>::dump:    -  - '%s'", entry.name.c_str());
        }
    }
}

template <typename T>
ErrorValue ZMlutCache<T>::fetch(ZMlut<T>& lut, const std::string& name, bool autoAdjust) {
    const uint32_t depth = lut.depth();
    const uint32_t channels = lut.channels();
    // Runs with mutex_ already held by copyLutData, so this calls the non-locking dump.
    dumpLocked();

    auto found = entries_.begin();
    while (found != entries_.end() && found->name != name) {
        ++found;
    }
    if (found != entries_.end()) {
        LutText::log(LOG_DBG, "ZMlutCache<T>::dump: Lut '%s' cache hit.", name.c_str());
        // splice relinks the hit to the front without copying, keeping the least recently used
        // entry at the back for eviction.
        entries_.splice(entries_.begin(), entries_, found);
    } else {
        LutText::log(LOG_DBG, "ZMlutCache<T>::dump: Lut '%s' cache miss.", name.c_str());
        // The eviction happens before the read, so a failing read still costs one cached table.
        if (entries_.size() >= kCapacity) {
            entries_.pop_back();
        }
        CacheEntry entry;
        entry.lut.reset(new (std::nothrow) ZMlut<T>(channels, depth));
        // Empty after construction while a nonzero size was asked for means allocation failed; a 0
        // x 0 request is legitimately empty.
        if (!entry.lut || (entry.lut->isEmpty() && depth != 0 && channels != 0)) {
            return ErrorValue("Cannot allocate new lut.");
        }
        // CACHE_OFF sends this read to disk instead of back into the cache, and without autoAdjust
        // the file is read at the caller's size. A failed read leaves nothing cached.
        if (entry.lut->readFile(name, ZMlut<T>::FILE_AUTOMATIC, ZMlut<T>::CACHE_OFF, false)
                .isError()) {
            return ErrorValue("Error reading lut %s.", name.c_str());
        }
        entry.name = name;
        entries_.push_front(std::move(entry));
    }

    const CacheEntry& front = entries_.front();
    if (!front.lut) {
        return ErrorValue("Internal error: lut cache entry for '%s' has no lut data.",
                          front.name.c_str());
    }
    if (autoAdjust) {
        const ErrorValue assigned = lut.assign(front.lut.get());
        return assigned.isError()
                   ? ErrorValue("Cannot copy lut data: %s.", assigned.getMsg().c_str())
                   : ErrorValue();
    }
    // A hit may come from a table cached for another caller's size, e.g. 1024 entries cached but
    // 4096 expected.
    if (front.lut->depth() != depth) {
        return ErrorValue("Expected %d entries, but has %d.", static_cast<int>(depth),
                          static_cast<int>(front.lut->depth()));
    }
    if (front.lut->channels() != channels) {
        return ErrorValue("Incorrect number of channels.");
    }
    const ErrorValue copied = lut.copy(front.lut.get());
    return copied.isError() ? ErrorValue("Cannot copy lut data: %s.", copied.getMsg().c_str())
                            : ErrorValue();
}

template <typename T>
bool ZMlutCache<T>::copyLutData(ZMlut<T>* lut, const std::string& name, bool autoAdjust) {
    if (lut == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads without auto-adjusting, so nothing is thrown.
    const ErrorValue result = fetch(*lut, name, autoAdjust);
    if (result.isError()) {
        LutText::log(LOG_ERR, "ZMlutCache<T>::copyLutData: Error reading lut '%s': %s.",
                     name.c_str(), result.getMsg().c_str());
        // clear zeroes the entries and name but keeps lut's size.
        lut->clear();
        return false;
    }
    return true;
}

template class ZMlutCache<unsigned long>;
template class ZMlutCache<unsigned short>;
template class ZMlutCache<float>;
