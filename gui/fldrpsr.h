// Reader of a repository folder element: its name and the lines of its note.
#pragma once

#include "gui/repospsr.h"

namespace vdn {

class TFolderParser : public TRepositoryParser {
 public:
  explicit TFolderParser(std::string_view xml) : TRepositoryParser(xml, "repository folder") {}
  std::vector<std::string>& getNotes(std::vector<std::string>& lines) {
    return linesOf("note", lines);
  }

 protected:
  void readName() override;
};

}  // namespace vdn
