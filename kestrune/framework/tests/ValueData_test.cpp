/*
 * Checks VariantValueTableData's text and HTML forms and its accessors. The text header starts
 * with an empty corner cell, each line starts with the row name and uses the given separator, and
 * an error line comes before both forms. HTML headings, cell decorations and escaping follow fixed
 * rules. The tests also cover out-of-range lookups, writers that refuse columns or row names whose
 * length differs from the row count, and clear as opposed to copy.
 */
#include "framework/ValueData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Table = VariantValueTableData;

// Two named columns and one named row: an int cell and a double cell.
Table twoColumnTable() {
    Table table;
    EXPECT_FALSE(table.setRowNames({"row"}).isError());
    EXPECT_FALSE(table.addColumn("count", std::vector<int>{3}).isError());
    EXPECT_FALSE(table.addColumn("ratio", std::vector<double>{0.1234567}).isError());
    return table;
}

TEST(ValueDataTest, TextHasNoTrailingSeparators) {
    // The header is ";count;ratio" after the empty corner, and the double 0.1234567 prints with
    // six significant digits as 0.123457.
    EXPECT_EQ(twoColumnTable().toText(";"), ";count;ratio\nrow;3;0.123457\n");
}

TEST(ValueDataTest, EmptyTable) {
    const Table table;
    // An empty table still writes the corner separator and a newline, while its HTML is empty and
    // the plain base writes nothing.
    EXPECT_EQ(table.toText(","), ",\n");
    EXPECT_EQ(table.toHtml(), "");
    EXPECT_EQ(table.getTypeName(), "ValueDataBase");
    EXPECT_EQ(table.getInfo(), "");
    EXPECT_EQ(ValueDataBase().toText(","), "");
}

TEST(ValueDataTest, ErrorLineComesFirstInBothForms) {
    Table table = twoColumnTable();
    table.setError(ErrorValue("bad %s", "table"));
    // rfind at position 0 tests whether the text starts with the error line followed directly by
    // the header.
    EXPECT_EQ(table.toText(";").rfind("Error: bad table\n;count", 0), 0u);
    EXPECT_EQ(
        table.toHtml().rfind("<h4><font color=\"#FFFF00\">Error: bad table</font></h4>\n<html>", 0),
        0u);
}

TEST(ValueDataTest, HtmlColoursHeadingsAndDecoratesCells) {
    Table table;
    table.setTitle("Levels");
    ASSERT_FALSE(table.setRowNames({"a", "b"}).isError());
    ASSERT_FALSE(table.addColumn("green", std::vector<int>{1, 2}, {"<b>", "</b>"}).isError());
    ASSERT_FALSE(table.addColumn("Red", std::vector<std::string>{"x<y", "z"}).isError());
    // The expected HTML shows the "green" heading in colour and "Red" plain, the decoration pair
    // wrapped around each int cell, and "<" in the string cell escaped as &lt;.
    EXPECT_EQ(table.toHtml(),
              "<h3>Levels</h3><html>\n"
              "<table border='0' width='100%'><tr><th></th>"
              "<th><font color=\"#1EAA1E\">green</font></th><th>Red</th></tr>\n"
              "<tr><td>a</td><td><b>1</b></td><td>x&lt;y</td></tr>\n"
              "<tr><td>b</td><td><b>2</b></td><td>z</td></tr>\n"
              "</table>\n</html>\n");
}

TEST(ValueDataTest, TitleWithoutCells) {
    Table table;
    table.setTitle("Nothing yet");
    // With a title but no columns, the HTML is the heading alone, without html or table tags.
    EXPECT_EQ(table.toHtml(), "<h3>Nothing yet</h3>");
}

TEST(ValueDataTest, LookupsOutsideTheTable) {
    const Table table = twoColumnTable();
    EXPECT_EQ(table.getColumnName(2), "");
    EXPECT_EQ(table.getColumnName(-1), "");
    EXPECT_EQ(table.getRowName(1), "");
    EXPECT_EQ(table.getColumnDecoration(5), Table::Decoration());
    EXPECT_EQ(boost::get<int>(table.getCell(0, 0)), 3);
    // getCell throws ErrorValue for row 1 (only row 0 exists), for column 2 and for negative
    // indices, while the name lookups above return empty strings.
    EXPECT_THROW(table.getCell(1, 0), ErrorValue);
    EXPECT_THROW(table.getCell(0, 2), ErrorValue);
    EXPECT_THROW(table.getCell(-1, 0), ErrorValue);
}

TEST(ValueDataTest, WritersKeepColumnsAsLongAsTheRows) {
    Table table = twoColumnTable();
    // The table has one row, so an empty column and two row names are refused, and the counts stay
    // at 2 columns and 1 row.
    EXPECT_TRUE(table.addColumn("short", std::vector<int>{}).isError());
    EXPECT_TRUE(table.setRowNames({"one", "two"}).isError());
    EXPECT_EQ(table.getColumnCount(), 2);
    EXPECT_EQ(table.getRowCount(), 1);

    Table unnamedRows;
    ASSERT_FALSE(unnamedRows.addColumn("v", std::vector<double>{1.5, 2.0}).isError());
    // Rows without names print an empty name, so each line starts with the separator; 2.0 prints
    // as "2".
    EXPECT_EQ(unnamedRows.toText(" "), " v\n 1.5\n 2\n");
}

TEST(ValueDataTest, ClearAndCopy) {
    Table table = twoColumnTable();
    table.setTitle("t");
    table.setError(ErrorValue("e"));
    // The copy taken before clear keeps its title, error and cells.
    const Table copy = table;
    table.clear();
    EXPECT_EQ(table.getColumnCount(), 0);
    EXPECT_EQ(table.getRowCount(), 0);
    EXPECT_FALSE(table.getError().isError());
    EXPECT_EQ(table.toHtml(), "");
    EXPECT_EQ(copy.getTitle(), "t");
    EXPECT_EQ(copy.toText(";"), "Error: e\n;count;ratio\nrow;3;0.123457\n");
}

}  // namespace
