#pragma once

#include <boost/variant.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrorValue.h"

// Base of the structured values that value ports carry.
class ValueDataBase {
public:
    virtual ~ValueDataBase() = default;
    virtual std::string getTypeName() const { return "ValueDataBase"; }
    virtual std::string getInfo() const { return std::string(); }
    virtual std::string toText(const std::string& separator) const;
    virtual std::string toHtml() const;
};

// A table of named columns and rows whose cells are ints, doubles or texts,
// one type per column.
class VariantValueTableData : public ValueDataBase {
public:
    using Cell = boost::variant<int, double, std::string>;
    using Column = boost::variant<std::vector<int>, std::vector<double>, std::vector<std::string>>;
    // HTML written before and after every cell of a column.
    using Decoration = std::pair<std::string, std::string>;

    VariantValueTableData() = default;
    VariantValueTableData(const VariantValueTableData&) = default;
    VariantValueTableData& operator=(const VariantValueTableData&) = default;
    ~VariantValueTableData() override = default;

    void clear();

    // Writers that keep every column as long as the list of rows.
    // The row names fix the row count; refused once columns of another length exist.
    ErrorValue setRowNames(const std::vector<std::string>& names);
    // Appends a column of rowCount cells (the first column of a table without
    // row names fixes the row count, with unnamed rows).
    ErrorValue addColumn(const std::string& name, const Column& cells,
                         const Decoration& decoration = Decoration());
    void setTitle(const std::string& title) { title_ = title; }
    void setError(const ErrorValue& error) { error_ = error; }

    int32_t getColumnCount() const { return columnCount_; }
    int32_t getRowCount() const { return rowCount_; }
    const std::string& getTitle() const { return title_; }
    const ErrorValue& getError() const { return error_; }

    // Empty texts for a column or row without a name.
    std::string getColumnName(int32_t column) const;
    std::string getRowName(int32_t row) const;
    Decoration getColumnDecoration(int32_t column) const;
    // Throws an ErrorValue for a cell outside the table.
    Cell getCell(int32_t row, int32_t column) const;

    std::string toText(const std::string& separator) const override;
    std::string toHtml() const override;

private:
    std::vector<std::string> columnNames_;
    std::vector<std::string> rowNames_;
    std::vector<Decoration> columnDecorations_;
    ErrorValue error_;
    int32_t columnCount_ = 0;
    int32_t rowCount_ = 0;
    std::string title_;
    std::vector<Column> columns_;
};
