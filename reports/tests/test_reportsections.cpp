/*
 * Checks the exact HTML that report sections write: text sections with labelled values, template
 * sections that fill placeholders from provider data, data tables with transforms, typed cells and
 * grouped headings, and summary tables laid out by rows or by columns. Each test builds a section,
 * attaches an ArrayProvider of literal columns through addProvider, declares fields with addColumn
 * or addExpressionColumn, and compares getHTML or headerRows with whole strings. The constants
 * below hold the table markup these tests expect, with CRLF line ends throughout.
 */
#include <gtest/gtest.h>

#include "fakeprovider.h"
#include "reports/datatable.h"
#include "reports/datatext.h"
#include "reports/pagefile.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {
namespace {

using testutil::ArrayProvider;
using Columns = std::vector<std::vector<std::string>>;

// Opening markup the table tests expect before the first row; kTableEnd closes it.
const std::string kTable = "<table border=\"1\" cellspacing=\"0\">\r\n<tbody>\r\n";
const std::string kTableEnd = "</tbody>\r\n</table>\r\n";
// Header cell as written for data column headings; group headings and row labels use other styles.
const std::string kTh = "<th style=\"text-align: center;\">";
// Right-aligned cell that the tests expect for numeric values (integer and double types,
// expressions, summary values) and for their n/a.
const std::string kRight = "<td style=\"text-align: right;\">";

// ---- text sections ---------------------------------------------------------------------------

TEST(TextSection, HeadingAndDescription) {
  TTextSection s;
  s.Heading = "Rain";
  // CentreHeading wraps the h2 in a center element.
  s.CentreHeading = true;
  EXPECT_EQ(s.headingBlock(), "<center><h2>Rain</h2></center>\r\n");
  s.CentreHeading = false;
  s.setDescr("Daily <i>rain</i>");
  // FormattedHeading is the heading block followed by the description as a paragraph; with
  // ShowDescr off the description line is empty but its CRLF stays.
  EXPECT_EQ(s.FormattedHeading(), "<h2>Rain</h2>\r\n<p>Daily <i>rain</i></p>\r\n");
  s.ShowDescr = false;
  EXPECT_EQ(s.FormattedHeading(), "<h2>Rain</h2>\r\n\r\n");
  s.Heading.clear();
  // An empty heading still yields an empty h2, not an empty string.
  EXPECT_EQ(s.headingBlock(), "<h2></h2>\r\n");
}

TEST(TextSection, Values) {
  TTextSection s;
  s.addValue("Rain", "1");
  s.addValue("Wind", "2");
  // Labels match without regard to case, so "RAIN" overwrites the value at position 1 while the
  // label keeps its first spelling "Rain".
  s.addValue("RAIN", "3");  // same label in another case: new value, same place
  s.addValue("a=b", "c");
  s.addValue("None", "");
  // Three values: Rain, Wind and a=b; "None" is not stored because a new label with an empty value
  // is dropped.
  EXPECT_EQ(s.valueCount(), 3);
  EXPECT_EQ(s.getLabel(1), "Rain");
  EXPECT_EQ(s.getValue(1), "3");
  EXPECT_EQ(s.getLabel(3), "a=b");
  EXPECT_EQ(s.getValue(3), "c");
  // Positions are 1-based; 0 and any index past the count give empty strings.
  EXPECT_EQ(s.getLabel(0), "");
  EXPECT_EQ(s.getValue(4), "");
  // An empty value for an existing label removes it, so the count drops from 3 to 2 and a=b moves
  // from position 3 to 2.
  s.addValue("wind", "");
  EXPECT_EQ(s.valueCount(), 2);
  EXPECT_EQ(s.getLabel(2), "a=b");
  s.Heading = "H";
  s.prefixHTML = "<i>before</i>";
  // getHTML writes the heading, an empty description line, prefixHTML in a paragraph, one
  // paragraph per value as bold label, colon, two spaces and value, and then a closing empty
  // paragraph.
  EXPECT_EQ(s.getHTML(),
            "<h2>H</h2>\r\n\r\n<p><i>before</i></p>\r\n<p><b>Rain</b>:  3</p>\r\n"
            "<p><b>a=b</b>:  c</p>\r\n<p></p>\r\n");
}

TEST(TextSection, NoValuesGivesTwoEmptyParagraphs) {
  TTextSection s;
  s.Heading = "H";
  // With no prefix and no values, both the prefix paragraph and the closing paragraph are still
  // written, empty.
  EXPECT_EQ(s.getHTML(), "<h2>H</h2>\r\n\r\n<p></p>\r\n<p></p>\r\n");
}

// ---- template sections -----------------------------------------------------------------------

struct TemplateFixture : ::testing::Test {
  // Builds a template section on provider 3 with one row of data; the fields are the date, an
  // expression, pasture_mass with two sub-columns, name (type 10), count (type 3, units d), flag
  // (type 8) and a field that is not shown.
  TemplateFixture() {
    s.Heading = "T";
    s.addProvider(3)->dataProvider = &p;
    s.addColumn(3, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
    // An expression before the data fields holds no data column.
    s.addExpressionColumn(3, "pasture_mass * 2", {"pasture_mass"}, "double_pm", "Double", "", true,
                          0, TAggreg::none)
        ->decplaces = 2;
    // addColumn returns the new field so its headings, type, decimals and units can be set; two
    // fieldHeadings make pasture_mass two sub-columns.
    TFieldDescr* pm = s.addColumn(3, 5, "pasture_mass", "Mass", "", true, 0, TAggreg::none, 0);
    pm->fieldHeadings = {"green", "dead"};
    pm->typeCode = 6;
    pm->decplaces = 1;
    pm->units = "kg/ha";
    s.addColumn(3, 6, "name", "Name", "", true, 0, TAggreg::none, 0)->typeCode = 10;
    TFieldDescr* count = s.addColumn(3, 7, "count", "Count", "", true, 0, TAggreg::none, 0);
    count->typeCode = 3;
    count->units = "d";
    s.addColumn(3, 8, "flag", "Flag", "", true, 0, TAggreg::none, 0)->typeCode = 8;
    s.addColumn(3, 9, "hidden", "Hidden", "", false, 0, TAggreg::none, 0);
  }
  // One row, one value per data column in field order: date, the two pasture_mass sub-columns,
  // name, count, flag and hidden; the expression column takes none.
  ArrayProvider p{Columns{{"45356"}, {"1234.56"}, {"99.94"}, {"<b>&"}, {"12.7"}, {"1"}, {"5"}}};
  TDataText s;
};

// Placeholders take the form provider id, two slashes, field name, an optional colon and
// sub-column, closed by @-->. Each case's text is filled and set against its expected output.
TEST_F(TemplateFixture, FillsPlaceholders) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // adjacent placeholders, any case, a sub-column, the same placeholder twice
      {"A<!--@3//pasture_mass@--><!--@3//PASTURE_MASS:2@-->|<!--@3//pasture_mass@-->",
       "A1234.6 kg/ha99.9 kg/ha|1234.6 kg/ha"},
      {"<!--@7//name@-->|<!--@3//name@-->", "<!--@7//name@-->|&lt;b&gt;&amp; "},
      {"<!--@3//double_pm@-->|<!--@3//count@-->|<!--@3//flag@-->", "2469.12 |13 d|true "},
      {"<!--@3//nosuch@-->|<!--@3//hidden@-->", "<!--@3//nosuch@-->|<!--@3//hidden@-->"},
      {"<!--@3//count@--><!--@3//pasture_mass", "13 d<!--@3//pasture_mass"},
      {"<!--@3//", "<!--@3//"},
  };
  // Traced: 1234.56 with one decimal and units gives "1234.6 kg/ha"; ":2" picks 99.94; double_pm
  // is 1234.56 * 2 = 2469.12 at two decimals; count 12.7 rounds to "13 d"; flag 1 gives "true".
  // Provider 7, unknown or hidden fields and unclosed placeholders are left as written, and none
  // of these raises a warning.
  for (const auto& c : cases) {
    s.TemplateHTML = c.text;
    // Output is the heading, an empty description line, the filled template and a CRLF; fields
    // without units still get a trailing space.
    EXPECT_EQ(s.getHTML(), std::string("<h2>T</h2>\r\n\r\n") + c.expected + "\r\n") << c.text;
    EXPECT_TRUE(s.Warnings.empty()) << c.text;
  }
}

TEST_F(TemplateFixture, SubColumnThatIsNoNumberWarns) {
  // A sub-column that is not a number leaves its placeholder unfilled, adds one warning that
  // quotes it, and does not stop later placeholders from being filled.
  s.TemplateHTML = "<!--@3//pasture_mass:x@-->|<!--@3//count@-->";
  EXPECT_EQ(s.getHTML(), "<h2>T</h2>\r\n\r\n<!--@3//pasture_mass:x@-->|13 d\r\n");
  ASSERT_EQ(s.Warnings.size(), 1u);
  EXPECT_NE(s.Warnings[0].find("<!--@3//pasture_mass:x@-->"), std::string::npos);
}

TEST_F(TemplateFixture, WithoutUnitsAndWithoutRows) {
  // With units off, count gives "13" with no trailing space, and the comment paragraph follows the
  // template with no CRLF between them.
  s.setShowUnits(false);
  s.TemplateHTML = "<!--@3//count@-->";
  s.Comment = "c";
  EXPECT_EQ(s.getHTML(), "<h2>T</h2>\r\n\r\n13<p>c</p>\r\n");
  // Clearing the provider's columns means no row is read, so every placeholder stays as written.
  p.cols.clear();  // a read without rows leaves the placeholders
  EXPECT_EQ(s.getHTML(), "<h2>T</h2>\r\n\r\n<!--@3//count@--><p>c</p>\r\n");
  // An empty template leaves only the heading block and the comment.
  s.TemplateHTML.clear();
  EXPECT_EQ(s.getHTML(), "<h2>T</h2>\r\n\r\n<p>c</p>\r\n");
}

// ---- tables ----------------------------------------------------------------------------------

TEST(DataTable, PdfClassesShowBoundsAndOneRowLess) {
  // First column holds six class bounds, second the frequency of each class.
  ArrayProvider p(
      Columns{{"0", "10", "20", "30", "40", "50"}, {"0.1", "0.2", "0.3", "0.25", "0.15", "0"}});
  TDataTable t;
  t.Heading = "Rain classes";
  TProviderSettings* s = t.addProvider(1);
  s->dataProvider = &p;
  // Under the pdf transform each row shows a class as this bound to the next one, so six values
  // give five rows and the last frequency (0) is not shown.
  s->transform = TTransform::pdf;
  TFieldDescr* f = t.addColumn(1, 5, "rain", "Rain", "", true, 0, TAggreg::none, 0);
  // The two fieldHeadings become the two header cells, Class and Freq.
  f->fieldHeadings = {"Class", "Freq"};
  f->typeCode = 6;
  f->decplaces = 1;
  std::string expected = "<h2>Rain classes</h2>\r\n\r\n" + kTable + "<tr>" + kTh + "Class</th>" +
                         kTh + "Freq</th></tr>\r\n";
  // Bounds take the field's one decimal place, while the frequencies below are expected with two.
  const char* bounds[] = {"0.0 - 10.0", "10.0 - 20.0", "20.0 - 30.0", "30.0 - 40.0", "40.0 - 50.0"};
  const char* freq[] = {"0.10", "0.20", "0.30", "0.25", "0.15"};
  for (int r = 0; r < 5; ++r)
    expected += std::string("<tr><td>") + bounds[r] + "</td>" + kRight + freq[r] + "</td></tr>\r\n";
  expected += kTableEnd + "\r\n";
  EXPECT_EQ(t.getHTML(), expected);
}

TEST(DataTable, DateColumnAloneIsEmpty) {
  ArrayProvider p(Columns{{"45356", "45357"}});
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  t.addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  // A table whose only shown column is the date writes no HTML at all.
  EXPECT_EQ(t.getHTML(), "");
}

TEST(DataTable, FixedColumnsAndDates) {
  // Serial 45356.5 is shown as 05/03/2024, with 12:00 when hours are shown; the second row is
  // missing in both columns.
  ArrayProvider p(Columns{{"45356.5", "n/a"}, {"2.26", "n/a"}});
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  s->startTime = 45000;
  t.DateFormat = "dd/mm/yyyy";
  t.addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  TFieldDescr* f = t.addColumn(1, 5, "rain", "Rain", "", true, 0, TAggreg::none, 0);
  f->typeCode = 6;
  f->decplaces = 1;
  struct Case {
    int fixed;
    bool hours;
    std::string row0, row1;
  } cases[] = {
      {1, false, "<tr><th>05/03/2024</th>" + kRight + "2.3</td></tr>",
       "<tr><th>n/a</th>" + kRight + "n/a</td></tr>"},
      {2, true, "<tr><td>05/03/2024 12:00</td>" + kRight + "2.3</td></tr>",
       "<tr><td>n/a</td>" + kRight + "n/a</td></tr>"},
  };
  for (const auto& c : cases) {
    t.FixedColumns = c.fixed;
    t.ShowHours = c.hours;
    const std::string html = t.getHTML();
    EXPECT_NE(html.find("\r\n" + c.row0 + "\r\n" + c.row1 + "\r\n"), std::string::npos) << html;
  }
  // The settings' dateTimeSequence flag and startTime reach the provider when the table reads.
  EXPECT_TRUE(p.seenDateTime);
  EXPECT_EQ(p.seenStart, 45000);
}

// headerRows needs no data provider; it works from the field list of the given settings alone.
TEST(DataTable, HeadingsLabelsAndUnits) {
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  // A sum aggregation adds "(sum)" in small type after the heading, and units sit below it in
  // brackets.
  TFieldDescr* rain = t.addColumn(1, 5, "rain", "Rain", "", true, 0, TAggreg::sum, 0);
  rain->units = "mm";
  TFieldDescr* wind = t.addColumn(1, 6, "wind", "Wind", "", true, 0, TAggreg::none, 0);
  // Units of "-" are treated as none, an empty title gives a blank cell, and a hidden field or one
  // with field index -1 gets no header.
  wind->units = "-";
  t.addColumn(1, 7, "", "", "", true, 0, TAggreg::none, 0);
  t.addColumn(1, 8, "off", "Off", "", false, 0, TAggreg::none, 0);
  t.addColumn(1, -1, "unused", "Unused", "", true, 0, TAggreg::none, 0);
  EXPECT_EQ(t.headerRows(*s), "<tr>" + kTh + "Rain  <font size=\"-3\">(sum)</font>" +
                                  "<br> <div style=\"text-align: center;\">(mm)</div></th>" + kTh +
                                  "Wind</th>" + kTh + "&nbsp;</th></tr>");
  t.ShowAggregForColumn = false;
  // With aggregation labels off and a units row, units move to a second row where "-" and missing
  // units become blanks.
  t.setUseUnitsRow(true);
  EXPECT_EQ(t.headerRows(*s), "<tr>" + kTh + "Rain</th>" + kTh + "Wind</th>" + kTh +
                                  "&nbsp;</th></tr><tr>" + kTh + "mm</th>" + kTh + "&nbsp;</th>" +
                                  kTh + "&nbsp;</th></tr>");
  // The decorations exist only in the output: the field's own headings keep the plain title.
  EXPECT_EQ(rain->fieldHeadings, std::vector<std::string>{"Rain"});  // not decorated
}

TEST(DataTable, OneGroupLevelWithUnitsRow) {
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  // Group 1 "Pasture" covers the fields added with group 1 below; the date field is in no group.
  s->addGroupHeading(1, "Pasture", 0);
  t.addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  TFieldDescr* a = t.addColumn(1, 5, "a", "Mass", "", true, 1, TAggreg::none, 0);
  a->fieldHeadings = {"green"};
  a->units = "kg";
  TFieldDescr* b = t.addColumn(1, 6, "b", "Mass", "", true, 1, TAggreg::none, 0);
  b->fieldHeadings = {"dead"};
  b->units = "-";
  t.setUseUnitsRow(true);
  // The ungrouped date heading spans both heading rows as a blank; the group cell spans its two
  // fields and keeps a trailing space after its name; the units row then has a cell for the date
  // too.
  const std::string expected =
      "<tr><th style=\"text-align: center;\" rowspan=\"2\">&nbsp;</th>"
      "<th style=\"text-align: center;\" colspan=\"2\">Pasture </th></tr>"
      "<tr>" +
      kTh + "green</th>" + kTh +
      "dead</th></tr>"
      "<tr>" +
      kTh + "&nbsp;</th>" + kTh + "kg</th>" + kTh + "&nbsp;</th></tr>";
  EXPECT_EQ(t.headerRows(*s), expected);
  // A second call gives the same rows, so building the header leaves no state that changes later
  // output.
  EXPECT_EQ(t.headerRows(*s), expected);  // the same again
}

TEST(DataTable, NestedGroupsGetCellsOnTheirOwnLevels) {
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  s->addGroupHeading(1, "Outer", 0);
  // Inner (group 2) is added with 1 as its last argument, and the output shows it nested under
  // Outer.
  s->addGroupHeading(2, "Inner", 1);
  t.addColumn(1, 5, "x", "X", "", true, 1, TAggreg::none, 0)->fieldHeadings = {"xh"};
  t.addColumn(1, 6, "y", "Y", "", true, 2, TAggreg::none, 0)->fieldHeadings = {"yh"};
  // Outer spans both fields on the first row; x, in Outer alone, spans the two rows below it,
  // while Inner and then y's heading take one row each.
  EXPECT_EQ(t.headerRows(*s),
            "<tr><th style=\"text-align: center;\" colspan=\"2\">Outer </th></tr>"
            "<tr><th style=\"text-align: center;\" rowspan=\"2\">xh</th>" +
                kTh +
                "Inner </th></tr>"
                "<tr>" +
                kTh + "yh</th></tr>");
}

TEST(DataTable, TypedCells) {
  struct Case {
    const char* what;
    int type;
    int decplaces;
    TAggreg aggreg;
    TTransform transform;
    const char* cell;
    std::string expected;
  } cases[] = {
      {"boolean average", 8, -1, TAggreg::average, TTransform::simple, "0.66666", "<td>0.667</td>"},
      {"boolean plain", 8, -1, TAggreg::none, TTransform::simple, "1", "<td>true</td>"},
      {"boolean maximum", 8, 2, TAggreg::maxm, TTransform::simple, "0", "<td>false</td>"},
      {"boolean long-term", 8, 1, TAggreg::none, TTransform::ltAverage, "0.26", "<td>0.3</td>"},
      {"integer", 3, 2, TAggreg::none, TTransform::simple, "12.7", kRight + "13</td>"},
      {"string", 10, 2, TAggreg::none, TTransform::simple, "a < b", "<td>a &lt; b</td>"},
      {"char", 7, 2, TAggreg::none, TTransform::simple, "", "<td>&nbsp;</td>"},
      {"double", 6, 3, TAggreg::none, TTransform::simple, "2.5", kRight + "2.500</td>"},
      {"double scientific", 6, -3, TAggreg::none, TTransform::simple, "12345.6",
       kRight + "1.23E+004</td>"},
      {"missing", 6, 1, TAggreg::none, TTransform::simple, "n/a", kRight + "n/a</td>"},
  };
  for (const auto& c : cases) {
    ArrayProvider p(Columns{{c.cell}});
    TDataTable t;
    TProviderSettings* s = t.addProvider(1);
    s->dataProvider = &p;
    s->transform = c.transform;
    TFieldDescr* f = t.addColumn(1, 5, "v", "V", "", true, 0, c.aggreg, 0);
    f->typeCode = c.type;
    f->decplaces = c.decplaces;
    // Each case reads its single row and looks for that row's cell between CRLF line ends.
    EXPECT_NE(t.getHTML().find("\r\n<tr>" + c.expected + "</tr>\r\n"), std::string::npos) << c.what;
  }
}

// Each case doubles field a through an expression column placed before it and checks the
// expression's cell.
TEST(DataTable, ExpressionColumns) {
  struct Case {
    const char* a;
    int decplaces;
    TTransform transform;
    std::string expected;
  } cases[] = {
      {"2.85", -1, TTransform::simple, "5.7"},       {"2.85", 3, TTransform::simple, "5.700"},
      {"0.00285", 2, TTransform::simple, "5.70e-3"}, {"0.285", 0, TTransform::simple, "6e-1"},
      {"n/a", 2, TTransform::simple, "n/a"},         {"2.85", 2, TTransform::pctile, "n/a"},
      {"2.85", 2, TTransform::cdf, "n/a"},
  };
  for (const auto& c : cases) {
    ArrayProvider p(Columns{{c.a}});
    TDataTable t;
    TProviderSettings* s = t.addProvider(1);
    s->dataProvider = &p;
    s->transform = c.transform;
    t.addExpressionColumn(1, "a * 2", {"a"}, "twice", "Twice", "", true, 0, TAggreg::none)
        ->decplaces = c.decplaces;
    TFieldDescr* a = t.addColumn(1, 5, "a", "A", "", true, 0, TAggreg::none, 0);
    a->typeCode = 6;
    a->decplaces = 3;
    const std::string html = t.getHTML();
    EXPECT_NE(html.find("<tr>" + kRight + c.expected + "</td>"), std::string::npos)
        << c.a << " " << c.decplaces << "\n"
        << html;
  }
}

TEST(DataTable, ExpressionOverAnUnusedFieldIsNotEvaluated) {
  ArrayProvider p(Columns{{"1"}});
  TDataTable t;
  TProviderSettings* s = t.addProvider(1);
  s->dataProvider = &p;
  TFieldDescr* e = t.addExpressionColumn(1, "a + 1", {"a"}, "e", "E", "", true, 0, TAggreg::none);
  // Field index -1 means a is not read, so the expression over it cannot be evaluated and its cell
  // shows n/a.
  t.addColumn(1, -1, "a", "A", "", true, 0, TAggreg::none, 0);
  EXPECT_FALSE(t.canEvaluateField(*s, *e));
  EXPECT_NE(t.getHTML().find("<tr>" + kRight + "n/a</td></tr>"), std::string::npos);
}

// ---- summary tables --------------------------------------------------------------------------

struct SummaryFixture : ::testing::Test {
  // Three providers each give one yield value summed to one decimal; row index entries exist for
  // results 0 and 1 only, under the names Stocking and Sowing.
  SummaryFixture() {
    s.Heading = "Sum";
    s.Comment = "old";
    s.setRowIndexHeaderName(1, "Stocking");
    s.setRowIndexHeaderName(2, "Sowing");
    // Arguments are the result, the index column, the key and the description.
    s.addRowIndex(0, 1, "S1", "10 head");
    s.addRowIndex(0, 2, "E", "Early <1>");
    s.addRowIndex(1, 1, "S1", "10 head");
    s.addRowIndex(1, 2, "L", "Late");
    ArrayProvider* ps[] = {&p1, &p2, &p3};
    for (int id = 1; id <= 3; ++id) {
      s.addProvider(id)->dataProvider = ps[id - 1];
      TFieldDescr* f = s.addColumn(id, 5, "yield", "Yield", "", true, 0, TAggreg::sum, 0);
      f->typeCode = 6;
      f->decplaces = 1;
    }
  }
  ArrayProvider p1{Columns{{"1.26"}}}, p2{Columns{{"2.5"}}}, p3{Columns{{"3"}}};
  TSummaryTable s;
};

TEST_F(SummaryFixture, ByRows) {
  // Each provider gives a row whose index columns show escaped descriptions; the third row, with
  // no index entries, shows 3 in a plain cell and a blank. 1.26 rounds to 1.3 and 3 shows as 3.0.
  const std::string table =
      kTable + "<tr><th>Stocking</th><th>Sowing</th>" + kTh + "Yield (sum)</th></tr>\r\n" +
      "<tr><th>10 head</th><th>Early &lt;1&gt;</th>" + kRight + "1.3</td></tr>\r\n" +
      "<tr><th>10 head</th><th>Late</th>" + kRight + "2.5</td></tr>\r\n" +
      "<tr><td>3</td><th>&nbsp;</th>" + kRight + "3.0</td></tr>\r\n" + kTableEnd;
  EXPECT_EQ(s.getHTML(), "<h2>Sum</h2>\r\n\r\n" + table + "<p>old</p>\r\n");
}

TEST_F(SummaryFixture, RowKeysAndKeyTable) {
  // With row keys the index cells show the keys, and a key table per index column lists each
  // distinct key once ("S1" appears twice but is listed once).
  s.UseRowKey = true;
  const std::string keys = "<br/>" + kTable +
                           "<tr><td colspan=\"2\"><b>Stocking</b></td></tr>"
                           "<tr><td><b>S1</b></td><td>10 head</td></tr>" +
                           kTableEnd + "<br/>" + kTable +
                           "<tr><td colspan=\"2\"><b>Sowing</b></td></tr>"
                           "<tr><td><b>E</b></td><td>Early &lt;1&gt;</td></tr>"
                           "<tr><td><b>L</b></td><td>Late</td></tr>" +
                           kTableEnd;
  const std::string html = s.getHTML();
  EXPECT_NE(html.find("<tr><th>S1</th><th>E</th>" + kRight + "1.3</td></tr>"), std::string::npos);
  // Everything after the data table is the comment paragraph, which holds the key tables.
  EXPECT_EQ(html.substr(html.find(kTableEnd) + kTableEnd.size()), "<p>" + keys + "</p>\r\n");
  // The keys are added only to the output; Comment keeps its own text, so a second getHTML gives
  // the same page.
  EXPECT_EQ(s.Comment, "old");
  EXPECT_EQ(s.getHTML(), html);
}

TEST_F(SummaryFixture, UnitsRowSpansIndexHeaders) {
  s.setShowUnits(true);
  // getField(1) here is the yield field of provider 1.
  s.getProvider(1)->getField(1)->units = "t/ha";
  // With units shown, both index headers span the two heading rows and the units take a row of
  // their own.
  EXPECT_NE(s.getHTML().find("<tr><th rowspan=\"2\">Stocking</th><th rowspan=\"2\">Sowing</th>" +
                             kTh + "Yield (sum)</th></tr><tr>" + kTh + "t/ha</th></tr>\r\n"),
            std::string::npos);
}

TEST(SummaryTable, WithoutIndexNames) {
  ArrayProvider p1(Columns{{"1"}}), p2(Columns{{"2"}});
  TSummaryTable s;
  s.addRowIndex(0, 1, "k", "Treatment A");
  s.addProvider(1)->dataProvider = &p1;
  s.addProvider(2)->dataProvider = &p2;
  for (int id = 1; id <= 2; ++id)
    s.addColumn(id, 5, "v", "V", "", true, 0, TAggreg::none, 0)->decplaces = 0;
  const std::string html = s.getHTML();
  // With no index name set the first index heading is "Treatment"; provider 2 has no index entry
  // and shows 2 in a plain cell.
  EXPECT_NE(html.find("<tr><th>Treatment</th>" + kTh +
                      "V</th></tr>\r\n"
                      "<tr><th>Treatment A</th>" +
                      kRight +
                      "1</td></tr>\r\n"
                      "<tr><td>2</td>" +
                      kRight + "2</td></tr>\r\n"),
            std::string::npos)
      << html;
}

TEST(SummaryTable, ByColumnsOneRowPerHeading) {
  ArrayProvider p1(Columns{{"1"}, {"2"}, {"3"}}), p2(Columns{{"4"}, {"5"}, {"6"}});
  TSummaryTable s;
  s.Heading = "C";
  // By columns, providers become columns and each sub-column of the field becomes a row labelled
  // with the title and its heading in brackets, followed by a units cell.
  s.DataByColumns = true;
  s.setShowUnits(true);
  s.setRowIndexHeaderName(1, "Stocking");
  s.addRowIndex(0, 1, "a", "10");
  s.addRowIndex(1, 1, "b", "20");
  ArrayProvider* ps[] = {&p1, &p2};
  for (int id = 1; id <= 2; ++id) {
    s.addProvider(id)->dataProvider = ps[id - 1];
    TFieldDescr* f = s.addColumn(id, 5, "pm", "Mass", "", true, 0, TAggreg::none, 0);
    f->fieldHeadings = {"green", "dead", "litter"};
    f->units = "kg";
    f->typeCode = 6;
    f->decplaces = 0;
  }
  // The first row puts the index name right-aligned over two cells, then each provider's index
  // description.
  const std::string expected = "<h2>C</h2>\r\n\r\n" + kTable +
                               "<tr><td style=\"text-align: right;\"  "
                               "colspan=\"2\"><b>Stocking</b></td><td>10</td><td>20</td></tr>\r\n"
                               "<tr><th style=\"text-align: left;\">Mass (green)</th><td>kg</td>" +
                               kRight + "1</td>" + kRight +
                               "4</td></tr>\r\n"
                               "<tr><th style=\"text-align: left;\">Mass (dead)</th><td>kg</td>" +
                               kRight + "2</td>" + kRight +
                               "5</td></tr>\r\n"
                               "<tr><th style=\"text-align: left;\">Mass (litter)</th><td>kg</td>" +
                               kRight + "3</td>" + kRight + "6</td></tr>\r\n" + kTableEnd + "\r\n";
  EXPECT_EQ(s.getHTML(), expected);
}

TEST(SummaryTable, AddRowIndexLimits) {
  TSummaryTable s;
  try {
    // Index column 21 is past the limit and throws before anything is stored.
    s.addRowIndex(0, 21, "k", "v");
    ADD_FAILURE() << "no error";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "Attempting to add more index columns than MAX_COLINDEXCOUNT");
  }
  EXPECT_EQ(s.resultCount(), 0);
  // A negative result or column 0 is ignored without error.
  s.addRowIndex(-1, 1, "k", "v");
  s.addRowIndex(0, 0, "k", "v");
  EXPECT_EQ(s.resultCount(), 0);
  // Column 20 is the highest allowed; result 5 is past the count of 0, so it becomes result 0.
  s.addRowIndex(5, 20, "k", "v");  // past the count: appended as result 0
  s.addRowIndex(0, 3, "k3", "v3");
  ASSERT_EQ(s.resultCount(), 1);
  // Index columns are stored from 0, so column 20 is at 19 and column 3 at 2.
  EXPECT_EQ(s.result(0).colIndexKey[19], "k");
  EXPECT_EQ(s.result(0).colIndexDescr[2], "v3");
  // Row indices alone, without providers, produce no HTML.
  EXPECT_EQ(s.getHTML(), "");  // no provider settings
}

}  // namespace
}  // namespace vdn
