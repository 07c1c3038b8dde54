/*
 * Implements the LUT table buffers and the records that carry them. A LutBuffer owns a zero-filled
 * array whose count_ is nonzero only while an allocation succeeded; resize and assign rebuild it
 * through release and allocate. Lut16Record copies duplicate the shared table vector, and
 * LutSlotRecord fills its buffer with the identity on construction.
 */
#include "core/LutBuffers.h"

#include <algorithm>
#include <new>

template <typename T>
void LutBuffer<T>::release() {
    count_ = 0;
    data_.reset();
}

template <typename T>
void LutBuffer<T>::allocate(int32_t n) {
    // Returns before release, so a non-positive n keeps whatever the buffer held.
    if (n <= 0) {
        return;
    }
    release();
    // The () value-initialises every entry to zero; on failure data_ stays null and count_ stays 0
    // from release.
    data_.reset(new (std::nothrow) T[static_cast<size_t>(n)]());
    if (data_ != nullptr) {
        count_ = static_cast<uint32_t>(n);
    }
}

template <typename T>
void LutBuffer<T>::resize(int32_t n) {
    // An equal count keeps the current contents untouched; a negative n ends empty, since allocate
    // then does nothing.
    if (n < 0 || static_cast<uint32_t>(n) != count_) {
        release();
        allocate(n);
    }
}

template <typename T>
void LutBuffer<T>::assign(const LutBuffer& other) {
    if (&other == this) {
        return;
    }
    if (other.count_ != count_) {
        release();
        allocate(static_cast<int32_t>(other.count_));
    }
    // Checked again because allocation may have failed, leaving count_ at 0; an empty other leaves
    // this buffer empty.
    if (count_ == other.count_ && count_ != 0) {
        std::copy_n(other.data_.get(), count_, data_.get());
    }
}

template class LutBuffer<unsigned short>;
template class LutBuffer<float>;

Lut16Record::Lut16Record() : table(std::make_shared<std::vector<unsigned short>>(kTableSize)) {}

// The copy gets its own table vector rather than sharing other's pointer.
Lut16Record::Lut16Record(const Lut16Record& other)
    : table(std::make_shared<std::vector<unsigned short>>(*other.table)),
      shortValue(other.shortValue) {
    std::copy_n(other.doubleValues, 5, doubleValues);
}

Lut16Record& Lut16Record::operator=(const Lut16Record& other) {
    if (&other != this) {
        shortValue = other.shortValue;
        std::copy_n(other.doubleValues, 5, doubleValues);
        table = std::make_shared<std::vector<unsigned short>>(*other.table);
    }
    return *this;
}

ErrorValue Lut16Record::reset(std::vector<unsigned short>&& newTable) {
    if (newTable.size() != kTableSize) {
        return ErrorValue("Lut16Record::reset: table of %zu entries, %zu needed", newTable.size(),
                          kTableSize);
    }
    table = std::make_shared<std::vector<unsigned short>>(std::move(newTable));
    return ErrorValue();
}

template <typename Buffer>
LutSlotRecord<Buffer>::LutSlotRecord() {
    auto* entries = table.data();
    // Entry i holds i, so the default 65536 entries run 0 .. 65535; a failed allocation leaves
    // count 0 and skips the loop.
    for (uint32_t i = 0; i < table.count(); ++i) {
        entries[i] = static_cast<std::remove_pointer_t<decltype(entries)>>(i);
    }
}

template <typename Buffer>
LutSlotRecord<Buffer>& LutSlotRecord<Buffer>::operator=(const LutSlotRecord& other) {
    if (&other != this) {
        table.assign(other.table);
        record = other.record;
        intValues[0] = other.intValues[0];
        intValues[1] = other.intValues[1];
    }
    return *this;
}

template struct LutSlotRecord<Lut32Buffer>;
template struct LutSlotRecord<Lut16Buffer>;
