#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ErrorValue.h"

// A flat table of entries that frees them when it owns them. A failed
// allocation leaves it empty, without a report.
template <typename T>
class LutBuffer {
public:
    static constexpr uint32_t kDefaultCount = 65536;

    // 65536 zero entries.
    LutBuffer() { allocate(kDefaultCount); }
    LutBuffer(const LutBuffer& other) { assign(other); }
    LutBuffer& operator=(const LutBuffer& other) {
        assign(other);
        return *this;
    }

    void release();
    // n zero entries; nothing for n <= 0.
    void allocate(int32_t n);
    // A zeroed buffer of n entries, unless it has n entries already.
    void resize(int32_t n);
    void assign(const LutBuffer& other);

    uint32_t count() const { return count_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    bool owns() const { return data_ != nullptr; }

private:
    uint32_t count_ = 0;
    std::unique_ptr<T[]> data_;
};

using Lut16Buffer = LutBuffer<unsigned short>;
using Lut32Buffer = LutBuffer<float>;

extern template class LutBuffer<unsigned short>;
extern template class LutBuffer<float>;

// The 16-bit table and scalar fields that travel with a LUT slot record.
// Copies get a table of their own.
struct Lut16Record {
    static constexpr size_t kTableSize = 65536;

    // A zero table and the default scalars.
    Lut16Record();
    Lut16Record(const Lut16Record& other);
    Lut16Record& operator=(const Lut16Record& other);

    // Takes over a table of exactly kTableSize entries; another size is
    // refused and the record keeps its table.
    ErrorValue reset(std::vector<unsigned short>&& newTable);

    std::shared_ptr<std::vector<unsigned short>> table;
    uint16_t shortValue = 0;
    double doubleValues[5] = {2.2250738585072014e-308, 0.0, 0.0, 0.0, 0.025};
};

// A LUT slot of the LUT-matrix-LUT transform: its table (the identity by
// default), a 16-bit record and two integers that travel with it.
template <typename Buffer>
struct LutSlotRecord {
    LutSlotRecord();
    LutSlotRecord(const LutSlotRecord& other) = default;
    LutSlotRecord& operator=(const LutSlotRecord& other);

    Buffer table;
    Lut16Record record;
    int32_t intValues[2] = {-1, 0};
};

// Float identity 0.0 .. 65535.0, used before the colour matrix.
using PreLutRecord = LutSlotRecord<Lut32Buffer>;
// 16-bit identity 0 .. 65535, used after it.
using PostLutRecord = LutSlotRecord<Lut16Buffer>;

extern template struct LutSlotRecord<Lut32Buffer>;
extern template struct LutSlotRecord<Lut16Buffer>;
