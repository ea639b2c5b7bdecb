// A report section: the heading, description and comment blocks every kind shares, and the
// HTML each kind writes.
#pragma once

#include <string>
#include <vector>

#include "reports/analysisman.h"

namespace vdn {

class TReportComponent : public virtual TAnalysisSection {
 public:
  TReportComponent() = default;
  ~TReportComponent() override = default;
  TReportComponent(const TReportComponent&) = delete;
  TReportComponent& operator=(const TReportComponent&) = delete;

  // The section's HTML. Empty when the section has nothing to show.
  virtual std::string getHTML() = 0;

  // Heading block followed by the description paragraph.
  std::string FormattedHeading() const;
  std::string headingBlock() const;
  std::string descriptionParagraph() const;
  // "<p>" comment "</p>" CR LF, or a lone CR LF without a comment.
  static std::string commentParagraph(const std::string& comment);
  std::string commentParagraph() const { return commentParagraph(Comment); }

  const std::string& Descr() const override { return FDescr; }
  void setDescr(const std::string& d) override { FDescr = d; }
  void setComment(const std::string& c) override { Comment = c; }
  void setID(int id) override { ID = id; }

  bool ShowDescr = true;
  std::string Name;
  int ID = -99;
  std::string Heading;  // may hold HTML
  std::string Comment;  // may hold HTML
  bool CentreHeading = false;
  bool Selected = false;
  TReportComponent* ParentSection = nullptr;  // the grid holding this section

  // Warnings of the last getHTML, collected by the engine.
  std::vector<std::string> Warnings;
  // Files besides the pages that the last getHTML wrote (chart files and pictures); the engine
  // lists them in its manifest.
  std::vector<std::string> WrittenFiles;

 private:
  std::string FDescr;  // may hold HTML
};

inline constexpr const char* CRLF = "\r\n";

}  // namespace vdn
