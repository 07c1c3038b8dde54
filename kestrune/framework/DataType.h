#pragma once

#include <cstdint>
#include <string>

// What travels through a port; two ports connect only when their types are equal.
class DataType {
public:
    enum Category : uint32_t { Image = 0, Texture = 1, Value = 2 };
    enum ValueKind : uint32_t {
        NoValue = 0,
        Boolean = 1,
        Double = 2,
        DoubleVector = 3,
        DoublePairVector = 4,
        DataTable = 5,
        LargeU8Vector = 6,
        LargeU16Vector = 7,
        Histogram = 8,
    };

    DataType(uint32_t category, uint32_t valueKind) : category(category), valueKind(valueKind) {}
    virtual ~DataType() = default;

    bool operator==(const DataType& other) const {
        return category == other.category && valueKind == other.valueKind;
    }
    bool operator!=(const DataType& other) const { return !(*this == other); }

    // The name used in messages ("Image", "data table", "unknown type").
    std::string name() const;

    uint32_t category;
    uint32_t valueKind;
};

// How a node treats the payload of one of its in ports.
using DataAccessPolicy = uint32_t;
constexpr DataAccessPolicy DataAccessRead = 0;
constexpr DataAccessPolicy DataAccessInPlace = 1;
constexpr DataAccessPolicy DataAccessPropagate = 2;
constexpr DataAccessPolicy DataAccessUnset = 0xFFFFFFFFu;
