#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

// A named, type-erased piece of metadata. Stored data are owned jointly by
// the map lists that point at them; refCount counts those lists.
class MetaDatum {
public:
    MetaDatum() = default;
    MetaDatum(const std::string& name, const boost::any& value) : name_(name), value_(value) {}
    MetaDatum(const MetaDatum&) = delete;
    MetaDatum& operator=(const MetaDatum&) = delete;
    virtual ~MetaDatum() = default;

    std::string getName() const { return name_; }
    boost::any getValue() const { return value_; }
    bool isEmpty() const { return value_.empty(); }

    // The held shared pointer when the value is a boost::shared_ptr<T>, else null.
    template <typename T>
    boost::shared_ptr<T> sharedValue() const {
        const boost::shared_ptr<T>* held = boost::any_cast<boost::shared_ptr<T>>(&value_);
        return held != nullptr ? *held : boost::shared_ptr<T>();
    }

    int32_t refCount() const { return refCount_.load(); }

private:
    friend class MetaDataMap;

    std::string name_;
    boost::any value_;
    // Maps of different families, each under its own mutex, may hold one datum.
    std::atomic<int32_t> refCount_{0};
};

// Key to a list of shared data. Copies share every datum and one recursive
// mutex, so a whole family of copies is guarded together.
class MetaDataMap {
public:
    MetaDataMap();
    MetaDataMap(const MetaDataMap& other);
    MetaDataMap& operator=(const MetaDataMap& other) { return assign(other); }
    virtual ~MetaDataMap();

    // Takes the other's mutex and data; keys only this map has stay.
    MetaDataMap& assign(const MetaDataMap& other);
    // Appends every datum of the other map.
    MetaDataMap& merge(const MetaDataMap& other);
    // Stores the datum as the first of its name's list; null does nothing.
    void set(MetaDatum* datum);
    // The first datum under the key, or the map's empty datum.
    const MetaDatum& find(const std::string& key) const;
    int32_t count(const std::string& key) const;
    void clear();

    bool sharesMutexWith(const MetaDataMap& other) const { return mutex_ == other.mutex_; }

private:
    using DatumList = std::vector<MetaDatum*>;
    using Lock = std::lock_guard<boost::recursive_mutex>;

    static void addReference(MetaDatum* datum);
    static void dropReference(MetaDatum*& datum);
    void clearEntries();

    std::map<std::string, DatumList> entries_;
    MetaDatum emptyDatum_;
    boost::shared_ptr<boost::recursive_mutex> mutex_;
};
