/*
 * Ports for plain values. ValuePortKind gives each value type its DataType sub-kind and its
 * release rule. The primary template is only declared, so a type without a specialization cannot
 * be used. Scalars are kept by freeData, which reports false. Containers are emptied and report
 * true, so they are produced again.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/NodePort.h"
#include "framework/ValueData.h"

// The value kinds that have ports, and how each releases its payload.
template <class T>
struct ValuePortKind;

template <>
struct ValuePortKind<double> {
    // The kind becomes the second part of the port's DataType. Ports of the same T connect; a
    // double port and a bool port fail the type check.
    static constexpr uint32_t kind = DataType::Double;
    // A double is kept: nothing to produce again.
    static bool release(double&) { return false; }
};

template <>
struct ValuePortKind<bool> {
    static constexpr uint32_t kind = DataType::Boolean;
    static bool release(bool&) { return false; }
};

template <>
struct ValuePortKind<std::vector<double>> {
    static constexpr uint32_t kind = DataType::DoubleVector;
    // Clearing drops the elements. True tells the caller the value must be produced again.
    static bool release(std::vector<double>& value) {
        value.clear();
        return true;
    }
};

template <>
struct ValuePortKind<std::vector<std::pair<double, double>>> {
    static constexpr uint32_t kind = DataType::DoublePairVector;
    static bool release(std::vector<std::pair<double, double>>& value) {
        value.clear();
        return true;
    }
};

template <>
struct ValuePortKind<VariantValueTableData> {
    static constexpr uint32_t kind = DataType::DataTable;
    static bool release(VariantValueTableData& value) {
        value.clear();
        return true;
    }
};

template <class T>
class NodePortOutValue : public NodePortOut {
public:
    NodePortOutValue(Node* owner, const std::string& name)
        : NodePortOut(owner, name, DataType(DataType::Value, ValuePortKind<T>::kind)) {}

    bool freeData() override { return ValuePortKind<T>::release(value); }

    void setValue(const T& newValue) {
        value = newValue;
        dirty = false;
    }

    // Value-initialized, so a double starts at 0.0 and a bool at false until setValue runs.
    T value{};
};

template <class T>
class NodePortInValue : public NodePortIn {
public:
    NodePortInValue(Node* owner, const std::string& name)
        : NodePortIn(owner, name, DataType(DataType::Value, ValuePortKind<T>::kind)) {}

    // The connected value, looked up again through the producer; clears newData.
    T& getValue() {
        // Unlike image and texture ports, this read goes through the producer's owner. A producer
        // of another class throws in the type check.
        T& value = lookedUpAs<NodePortOutValue<T>>().value;
        newData = false;
        return value;
    }
};
