// The description a component library gives of itself, shown formatted through our style
// sheet "comp.xsl" beside the program or as the raw XML. The transform runs in this process
// with file and network access forbidden; nothing is written to disk except by Save.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QTextBrowser;

namespace vdn {

// The transformed text, or an empty text and the reason in error. The style sheet may not
// read or write files, or reach the network.
QString transformDescription(const std::string& xml, const QString& styleSheetFile, QString& error);
// "file:///" + folder + "comp.xsl", with every "\" made "/".
QString styleSheetUrl(const QString& programFolder);

class TdlgInfo : public QDialog {
  Q_OBJECT
 public:
  // (library path, context file) -> the library's description.
  using TDescribe = std::function<std::string(const std::string&, const std::string&)>;
  using TSaveFile = std::function<QString(QWidget*, const QString& caption, const QString& filter)>;

  explicit TdlgInfo(QWidget* parent = nullptr);

  QString ContextFile() const { return FContextFile; }
  void setContextFile(const QString& f) { FContextFile = f; }
  void setLibraryPath(const QString& path);
  void setFileDate(const QString& date);
  QString fileDate() const;
  // The folder holding comp.xsl; the program's folder unless set.
  void setStyleFolder(const QString& folder) { FStyleFolder = folder; }
  void setDescriber(TDescribe f) { FDescribe = std::move(f); }
  void setSaveFile(TSaveFile f) { FSaveFile = std::move(f); }

  QCheckBox* formattedBox() const { return FFormatted; }
  QTextBrowser* browser() const { return FBrowser; }
  // The library's description, fetched once.
  const std::string& description();
  // Shows the description, formatted or raw as the check box says.
  void showDescription();
  // Writes what is shown (the page, or the raw XML) where the user says; false when not saved.
  bool save();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString FContextFile;
  std::string FCachedDescr;
  bool FFetched = false;
  QString FStyleFolder;
  QCheckBox* FFormatted;
  QTextBrowser* FBrowser;
  QLabel* FDate;
  QLabel* FPath;
  TDescribe FDescribe;
  TSaveFile FSaveFile;
  bool FShownOnce = false;
};

}  // namespace vdn
