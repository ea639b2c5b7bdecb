// The rule-script highlighter for a QPlainTextEdit: colours keywords, operators, months,
// numbers, strings, comments and event parameters. It only colours; nothing is stored.
#pragma once

#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

#include "rules/synscan.h"

namespace vdn {

class TSynManager : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit TSynManager(QTextDocument* document = nullptr);

  // The look of an attribute (Comment ... String), as the editor shows it.
  const QTextCharFormat& attributeFormat(int index) const {
    return formats_.at(std::size_t(index));
  }
  QString GetLanguageName() const { return QString::fromStdString(TSynScanner::GetLanguageName()); }
  QString GetFriendlyLanguageName() const {
    return QString::fromStdString(TSynScanner::GetFriendlyLanguageName());
  }
  QString GetSampleSource() const { return QString::fromStdString(TSynScanner::GetSampleSource()); }
  QString GetKeyWords() const { return QString::fromStdString(TSynScanner::GetKeyWords()); }
  QString DefaultFilter() const { return defaultFilter_; }
  void setDefaultFilter(const QString& filter) { defaultFilter_ = filter; }
  bool IsDefaultFilterStored() const {
    return defaultFilter_ != QString::fromStdString(TSynScanner::DefaultFilter());
  }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::array<QTextCharFormat, SYN_ATTRIBUTE_COUNT> formats_;
  QString defaultFilter_;
};

}  // namespace vdn
