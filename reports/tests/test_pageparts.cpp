// A long page cut in parts and a page made ready for printing, on hand-written pages.
#include <gtest/gtest.h>

#include <string>

#include "reports/pageparts.h"

namespace vdn {
namespace {

// withTableHeads moves the leading header-only rows of each table into a thead, and a tbody start
// tag before them moves after the thead. A table with no header row, only header rows, or its own
// thead is left unchanged. A row left open is closed by the thead end tag, and the upper-case
// table still gets lower-case tags.
TEST(TableHeads, HeaderRowsGoIntoAHeadOfTheirTable) {
  struct Case {
    const char* what;
    std::string page, printed;
  } cases[] = {
      {"the writer's table: header rows inside the body",
       "<table border=\"1\">\r\n<tbody>\r\n<tr><th>Date</th><th>rain</th></tr><tr><th>&nbsp;</th>"
       "<th>mm</th></tr>\r\n<tr><th>01/01/2000</th><td>1.0</td></tr>\r\n</tbody></table>",
       "<table border=\"1\">\r\n\r\n<thead><tr><th>Date</th><th>rain</th></tr><tr><th>&nbsp;</th>"
       "<th>mm</th></tr></thead><tbody>\r\n<tr><th>01/01/2000</th><td>1.0</td></tr>\r\n"
       "</tbody></table>"},
      {"no body tag", "<TABLE><TR><TH>a</TH></TR><TR><TD>1</TD></TR></TABLE>",
       "<TABLE><thead><TR><TH>a</TH></TR></thead><TR><TD>1</TD></TR></TABLE>"},
      {"no header row", "<table><tr><td>1</td></tr></table>", "<table><tr><td>1</td></tr></table>"},
      {"only header rows", "<table><tr><th>a</th></tr></table>", "<table><tr><th>a</th></tr></table>"},
      {"a head of its own", "<table><thead><tr><th>a</th></tr></thead><tr><td>1</td></tr></table>",
       "<table><thead><tr><th>a</th></tr></thead><tr><td>1</td></tr></table>"},
      {"two tables, each its own head",
       "<table><tr><th>a</th></tr><tr><td>1</td></tr></table><p>x</p>"
       "<table><tbody><tr><th>b</th></tr><tr><td>2</td></tr></tbody></table>",
       "<table><thead><tr><th>a</th></tr></thead><tr><td>1</td></tr></table><p>x</p>"
       "<table><thead><tr><th>b</th></tr></thead><tbody><tr><td>2</td></tr></tbody></table>"},
      {"a grid of tables: the inner tables get heads, the outer none",
       "<table><tr><td><table><tr><th>a</th></tr><tr><td>1</td></tr></table></td></tr></table>",
       "<table><tr><td><table><thead><tr><th>a</th></tr></thead><tr><td>1</td></tr></table></td>"
       "</tr></table>"},
      {"a row left open", "<table><tr><th>a<tr><td>1</td></tr></table>",
       "<table><thead><tr><th>a</thead><tr><td>1</td></tr></table>"},
      {"no table", "<p>text</p>", "<p>text</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(withTableHeads(c.page), c.printed) << c.what;
}

// Each part of a long table reopens the table with its header rows and carries its dates.
TEST(PageParts, EveryPartOfATableCarriesItsHeaderRowsAndDates) {
  // 300 dated rows under one header row give splitPage enough text to cut into more than three
  // parts.
  std::string page = "<html><head><title>t</title></head><body><a name=\"0\"></a><h2>Daily</h2>"
                     "<table><tbody><tr><th>Date</th><th>rain</th></tr>\r\n";
  // Rows are counted by their "/01/2000</th>" ending, so each row counts once whatever its day
  // digits.
  for (int d = 1; d <= 300; ++d)
    page += "<tr><th>" + std::string(d < 10 ? "0" : "") + std::to_string(d % 100) +
            "/01/2000</th><td>" + std::to_string(d) + ".0</td></tr>\r\n";
  page += "</tbody></table><a name=\"1\"></a><p>end</p></body></html>";
  const std::unique_ptr<TPageParts> parts = splitPage(page, 2000);
  ASSERT_GT(parts->parts.size(), 3u);
  // An anchor maps to the part that holds it, and an unknown anchor gives -1.
  EXPECT_EQ(parts->partOfAnchor("0"), 0);
  EXPECT_EQ(parts->partOfAnchor("1"), static_cast<int>(parts->parts.size()) - 1);
  EXPECT_EQ(parts->partOfAnchor("2"), -1);
  int rows = 0;
  for (std::size_t i = 0; i < parts->parts.size(); ++i) {
    const std::string text = parts->text(static_cast<int>(i));
    // Every part repeats the page's opening up to <body> and ends with the closing tags, so each
    // part is a page of its own.
    EXPECT_EQ(text.rfind("<html><head><title>t</title></head><body>", 0), 0u) << i;
    EXPECT_NE(text.find("<tr><th>Date</th><th>rain</th></tr>"), std::string::npos) << i;
    EXPECT_NE(text.find("</table>"), std::string::npos) << i;
    EXPECT_EQ(text.substr(text.size() - 14), "</body></html>") << i;
    for (std::size_t at = text.find("/01/2000</th>"); at != std::string::npos;
         at = text.find("/01/2000</th>", at + 1))
      ++rows;
    EXPECT_NE(parts->parts[i].label.find(" \x96 "), std::string::npos) << parts->parts[i].label;
  }
  // All 300 rows appear across the parts, so no row is lost or repeated at a cut.
  EXPECT_EQ(rows, 300);
  // The first part's label starts with the date of the table's first row.
  EXPECT_EQ(parts->parts.front().label.substr(0, 10), "01/01/2000");
  // A printed part heads every page with the table's header rows.
  EXPECT_NE(withTableHeads(parts->text(1)).find("<thead><tr><th>Date</th><th>rain</th></tr>"),
            std::string::npos);
}

}  // namespace
}  // namespace vdn
