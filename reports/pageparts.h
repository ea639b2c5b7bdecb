// A long report page in parts, for a window that shows one part at a time: each part is a
// stretch of the page's body, cut before a row of a long table or before a block outside
// tables; a part that starts inside a table opens it again with its header rows, and a part
// that ends inside one closes it. Also the page as printed, where a table's header rows head
// every printed page.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vdn {

struct TPageParts {
  struct Part {
    std::size_t begin = 0, end = 0;
    int reopens = -1;  // the table (in tableOpenings) this part starts inside
    int closes = -1;   // the table this part ends inside
    // The first cells of its first and last rows (the dates of a table), in the page's code
    // page; "Part n" when it has none.
    std::string label;
  };
  std::string file;  // where the page was read from
  std::string bytes;
  std::size_t headEnd = 0;  // just after the body's opening tag
  std::size_t bodyEnd = 0;  // at the body's closing tag (or the end)
  std::vector<std::string> tableOpenings;
  std::vector<Part> parts;
  std::unordered_map<std::string, int> anchors;  // anchor name -> part

  // Part i as a page of its own: the head, the part's stretch of the body and the end.
  std::string text(int i) const;
  // The part that holds the anchor; -1 when none does.
  int partOfAnchor(const std::string& name) const {
    const auto it = anchors.find(name);
    return it == anchors.end() ? -1 : it->second;
  }
};

// Splits a page into parts of about `budget` bytes; one part for a page without a body.
std::unique_ptr<TPageParts> splitPage(std::string bytes, std::size_t budget);

// The page with the header rows of each table (the rows before its first row with a data
// cell) in a table head, which a printed table repeats at the top of every page.
std::string withTableHeads(std::string page);

}  // namespace vdn
