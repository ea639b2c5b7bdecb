/*
 * Builds the HTML fragments shared by all report sections: an h2 heading, centred on request, and
 * description and comment paragraphs that become a lone CRLF when hidden or empty.
 */
#include "reports/repcomp.h"

namespace vdn {

std::string TReportComponent::headingBlock() const {
  std::string h = "<h2>" + Heading + "</h2>";
  if (CentreHeading) h = "<center>" + h + "</center>";
  return h + CRLF;
}

std::string TReportComponent::descriptionParagraph() const {
  if (ShowDescr && !FDescr.empty()) return "<p>" + FDescr + "</p>" + CRLF;
  return CRLF;
}

std::string TReportComponent::FormattedHeading() const {
  return headingBlock() + descriptionParagraph();
}

std::string TReportComponent::commentParagraph(const std::string& comment) {
  if (!comment.empty()) return "<p>" + comment + "</p>" + CRLF;
  return CRLF;
}

}  // namespace vdn
