/*
 * Gives the base value empty text and HTML. The variant table stores each column as one of three
 * vector types inside a boost::variant, and the visitors ColumnSize and CellAt read a column's
 * length or one of its cells whatever the type. setRowNames and addColumn keep every column as
 * long as rowCount_. toText and toHtml walk rows and then columns through the getters, print each
 * cell with the classic locale and, for HTML, escape the texts.
 */
#include "framework/ValueData.h"

#include <locale>
#include <sstream>

namespace {

// The template operator() covers all three vector alternatives, as apply_visitor needs one
// overload for each.
struct ColumnSize : boost::static_visitor<size_t> {
    template <class Cells>
    size_t operator()(const Cells& cells) const {
        return cells.size();
    }
};

// Copies cells[row] into a Cell of the matching type. The caller checks the row first, as getCell
// does.
struct CellAt : boost::static_visitor<VariantValueTableData::Cell> {
    explicit CellAt(size_t row) : row(row) {}
    template <class Cells>
    VariantValueTableData::Cell operator()(const Cells& cells) const {
        return cells[row];
    }
    size_t row;
};

// Cells print as a text stream prints them by default (6 significant digits),
// independent of the process locale.
std::string cellText(const VariantValueTableData::Cell& cell) {
    std::ostringstream stream;
    // The classic locale keeps numbers free of any process-wide locale. For example, 1234.5 prints
    // as "1234.5", and 3.14159265 prints as "3.14159" at the default precision.
    stream.imbue(std::locale::classic());
    stream << cell;
    return stream.str();
}

// Texts of the table go into the page as text, never as markup.
std::string escapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Only &, < and > are replaced; quotes pass through unchanged.
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Only columns named exactly "red", "green" or "blue" get a coloured heading. Any other name gets
// an empty pair, which adds nothing.
VariantValueTableData::Decoration headingColour(const std::string& columnName) {
    if (columnName == "red") {
        return {"<font color=\"#C80014\">", "</font>"};
    }
    if (columnName == "green") {
        return {"<font color=\"#1EAA1E\">", "</font>"};
    }
    if (columnName == "blue") {
        return {"<font color=\"#2222D5\">", "</font>"};
    }
    return {};
}

}  // namespace

std::string ValueDataBase::toText(const std::string&) const {
    return std::string();
}

std::string ValueDataBase::toHtml() const {
    return std::string();
}

void VariantValueTableData::clear() {
    title_.clear();
    columnDecorations_.clear();
    columnNames_.clear();
    rowNames_.clear();
    columns_.clear();
    columnCount_ = 0;
    rowCount_ = 0;
    // Leaves the table with no error as well as no data.
    error_ = ErrorValue();
}

ErrorValue VariantValueTableData::setRowNames(const std::vector<std::string>& names) {
    // Example: with 3 columns of 4 rows, 5 names are refused. With no columns yet, any number of
    // names sets the row count, so 7 names give 7 rows.
    if (columnCount_ > 0 && names.size() != static_cast<size_t>(rowCount_)) {
        return ErrorValue("%zu row names given for a table of %d rows", names.size(), rowCount_);
    }
    rowNames_ = names;
    rowCount_ = static_cast<int32_t>(names.size());
    return ErrorValue();
}

ErrorValue VariantValueTableData::addColumn(const std::string& name, const Column& cells,
                                            const Decoration& decoration) {
    const size_t size = boost::apply_visitor(ColumnSize(), cells);
    // Example: a first column of 5 doubles, with no row names, sets 5 empty names and rowCount_ 5.
    // Row names set earlier fix the row count instead.
    if (columnCount_ == 0 && rowNames_.empty()) {
        rowNames_.assign(size, std::string());
        rowCount_ = static_cast<int32_t>(size);
    }
    if (size != static_cast<size_t>(rowCount_)) {
        return ErrorValue("column '%s' has %zu cells, the table has %d rows", name.c_str(), size,
                          rowCount_);
    }
    // The three vectors grow only after the length check, so a refused column leaves the table
    // unchanged.
    columnNames_.push_back(name);
    columnDecorations_.push_back(decoration);
    columns_.push_back(cells);
    ++columnCount_;
    return ErrorValue();
}

// An index out of range returns an empty text, the same as an unnamed column.
std::string VariantValueTableData::getColumnName(int32_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= columnNames_.size()) {
        return std::string();
    }
    return columnNames_[column];
}

std::string VariantValueTableData::getRowName(int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= rowNames_.size()) {
        return std::string();
    }
    return rowNames_[row];
}

VariantValueTableData::Decoration VariantValueTableData::getColumnDecoration(int32_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= columnDecorations_.size()) {
        return Decoration();
    }
    return columnDecorations_[column];
}

VariantValueTableData::Cell VariantValueTableData::getCell(int32_t row, int32_t column) const {
    // The row is checked against the column's own length.
    if (column < 0 || static_cast<size_t>(column) >= columns_.size() || row < 0 ||
        static_cast<size_t>(row) >= boost::apply_visitor(ColumnSize(), columns_[column])) {
        // Cell is the return type, so an ErrorValue is thrown instead of returned.
        throw ErrorValue("Cell (%d, %d) is outside the table of %d rows and %d columns", row,
                         column, rowCount_, columnCount_);
    }
    return boost::apply_visitor(CellAt(static_cast<size_t>(row)), columns_[column]);
}

// Example with separator ",", columns a and b and one row r1: ",a,b\n" then "r1,1,2\n". The
// leading separator leaves the corner above the row names empty. An error line comes first when
// one is set; the title is not written.
std::string VariantValueTableData::toText(const std::string& separator) const {
    std::string text;
    if (error_.isError()) {
        text += "Error: " + error_.getMsg() + "\n";
    }
    text += separator;
    for (int32_t column = 0; column < columnCount_; ++column) {
        if (column > 0) {
            text += separator;
        }
        text += getColumnName(column);
    }
    text += "\n";
    for (int32_t row = 0; row < rowCount_; ++row) {
        text += getRowName(row) + separator;
        for (int32_t column = 0; column < columnCount_; ++column) {
            if (column > 0) {
                text += separator;
            }
            text += cellText(getCell(row, column));
        }
        text += "\n";
    }
    return text;
}

std::string VariantValueTableData::toHtml() const {
    std::string html;
    if (error_.isError()) {
        html +=
            "<h4><font color=\"#FFFF00\">Error: " + escapeHtml(error_.getMsg()) + "</font></h4>\n";
    }
    if (!title_.empty()) {
        html += "<h3>" + escapeHtml(title_) + "</h3>";
    }
    // The product is taken in 64 bits. With zero columns or zero rows, only the error and the
    // title are written.
    if (static_cast<int64_t>(columnCount_) * rowCount_ < 1) {
        return html;
    }
    // The empty first heading sits above the row-name column.
    html += "<html>\n<table border='0' width='100%'><tr><th></th>";
    for (int32_t column = 0; column < columnCount_; ++column) {
        const std::string name = getColumnName(column);
        const Decoration colour = headingColour(name);
        // A heading's colour comes from its name alone. The column's decoration applies only to
        // its cells.
        html += "<th>" + colour.first + escapeHtml(name) + colour.second + "</th>";
    }
    html += "</tr>\n";
    for (int32_t row = 0; row < rowCount_; ++row) {
        html += "<tr><td>" + escapeHtml(getRowName(row)) + "</td>";
        for (int32_t column = 0; column < columnCount_; ++column) {
            const Decoration decoration = getColumnDecoration(column);
            // The decoration's HTML goes in unescaped around the escaped cell text.
            html += "<td>" + decoration.first + escapeHtml(cellText(getCell(row, column))) +
                    decoration.second + "</td>";
        }
        html += "</tr>\n";
    }
    html += "</table>\n</html>\n";
    return html;
}
