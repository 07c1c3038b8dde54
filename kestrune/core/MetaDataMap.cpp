/*
 * Maps names to lists of MetaDatum pointers that are shared by reference count rather than copied.
 * Copies and assignments share one recursive mutex through a shared pointer. Every list that holds
 * a datum counts once in its refCount_, and the datum is deleted when its last list lets go.
 */
#include "core/MetaDataMap.h"

MetaDataMap::MetaDataMap() : mutex_(new boost::recursive_mutex()) {}

// mutex_ starts null and entries_ starts empty here, so assign only adds references and installs
// the other map's mutex.
MetaDataMap::MetaDataMap(const MetaDataMap& other) {
    assign(other);
}

MetaDataMap::~MetaDataMap() {
    clear();
    // Runs after clear has used the mutex. It drops only this map's share of it.
    mutex_.reset();
}

void MetaDataMap::addReference(MetaDatum* datum) {
    if (datum != nullptr) {
        datum->refCount_.fetch_add(1);
    }
}

void MetaDataMap::dropReference(MetaDatum*& datum) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last list. Only
    // then is the datum deleted and the slot nulled; otherwise the slot keeps its pointer.
    if (datum != nullptr && datum->refCount_.fetch_sub(1) == 1) {
        delete datum;
        datum = nullptr;
    }
}

MetaDataMap& MetaDataMap::assign(const MetaDataMap& other) {
    if (&other == this) {
        return *this;
    }
    mutex_ = other.mutex_;
    Lock lock(*mutex_);
    // Each list of the other map replaces this map's list under the same key. The old entries lose
    // a reference and the copied ones gain one.
    for (const auto& entry : other.entries_) {
        DatumList& list = entries_[entry.first];
        for (MetaDatum*& datum : list) {
            dropReference(datum);
        }
        list = entry.second;
        for (MetaDatum* datum : list) {
            addReference(datum);
        }
    }
    return *this;
}

MetaDataMap& MetaDataMap::merge(const MetaDataMap& other) {
    // Both locks at once, so that two threads merging two maps into each
    // other cannot deadlock; copies share one recursive mutex, locked once.
    std::unique_lock<boost::recursive_mutex> sourceLock(*other.mutex_, std::defer_lock);
    std::unique_lock<boost::recursive_mutex> targetLock(*mutex_, std::defer_lock);
    if (other.mutex_ == mutex_) {
        sourceLock.lock();
    } else {
        std::lock(sourceLock, targetLock);
    }
    for (const auto& entry : other.entries_) {
        DatumList& list = entries_[entry.first];
        const DatumList& source = entry.second;
        // By index: merging a map into itself appends to the list being read.
        const size_t count = source.size();
        for (size_t i = 0; i < count; ++i) {
            MetaDatum* datum = source[i];
            if (datum != nullptr) {
                addReference(datum);
                list.push_back(datum);
            }
        }
    }
    return *this;
}

void MetaDataMap::set(MetaDatum* datum) {
    if (datum == nullptr) {
        return;
    }
    Lock lock(*mutex_);
    DatumList& list = entries_[datum->name_];
    if (list.empty()) {
        // The null placeholder gives the list a front to replace; dropReference ignores null.
        list.push_back(nullptr);
    }
    // The new reference first keeps a datum alive that is set again under its own key.
    addReference(datum);
    dropReference(list.front());
    list.front() = datum;
}

const MetaDatum& MetaDataMap::find(const std::string& key) const {
    const auto entry = entries_.find(key);
    // Falls back to emptyDatum_ for an unknown key, an empty list or a null front.
    if (entry == entries_.end() || entry->second.empty() || entry->second.front() == nullptr) {
        return emptyDatum_;
    }
    return *entry->second.front();
}

int32_t MetaDataMap::count(const std::string& key) const {
    const auto entry = entries_.find(key);
    return entry == entries_.end() ? 0 : static_cast<int32_t>(entry->second.size());
}

void MetaDataMap::clearEntries() {
    for (auto& entry : entries_) {
        for (MetaDatum*& datum : entry.second) {
            dropReference(datum);
        }
    }
    entries_.clear();
}

void MetaDataMap::clear() {
    // A map without a mutex clears its entries unlocked.
    if (!mutex_) {
        clearEntries();
        return;
    }
    Lock lock(*mutex_);
    clearEntries();
}
