// The program's private clipboard and drag formats, and the two clipboard objects over them:
// TGClipboard for farm-system library objects (report plans and their sections), TCwClipboard
// for simulation components and repository items. Formats are found by their names, so two
// running copies of the program understand each other; payloads are UTF-8.
#pragma once

#include <memory>
#include <string>

class QClipboard;
class QMimeData;

namespace vdn {

// A component and a folder also go out as plain text; a report item does not. Code fragments
// have a format of their own, so a copied fragment pastes as a fragment.
inline constexpr const char* kMimeCwComp = "application/x-verdane.cwComp";
inline constexpr const char* kMimeCwReposFolder = "application/x-verdane.cwReposFolder";
inline constexpr const char* kMimeCwReposReport = "application/x-verdane.cwReposReport";
inline constexpr const char* kMimeCwCode = "application/x-verdane.cwCode";
// The library XML of one farm-system object; a report plan dragged from a simulation window.
inline constexpr const char* kMimeSFObject = "application/x-verdane.SFObject";
// One table row of a report section as text.
inline constexpr const char* kMimeSFTableRow = "application/x-verdane.SFTableRow";
// Marks a drag out of a repository tree (its payload is the item's kind); without it, a
// component or report plan comes from a simulation window.
inline constexpr const char* kMimeReposDrag = "application/x-verdane.reposItem";
// A palette button dragged out of the main window: the palette's caption, a line feed and the
// button's hint (the registry entry's name).
inline constexpr const char* kMimePaletteItem = "application/x-verdane.paletteItem";

// The palette drag's data, and its two parts back (false when the data holds none).
std::unique_ptr<QMimeData> paletteDragData(const std::string& palette, const std::string& name);
bool paletteDragItem(const QMimeData* data, std::string& palette, std::string& name);

// A format's payload of the data; empty when absent.
std::string mimeText(const QMimeData* data, const char* format);

class TGClipboard {
 public:
  // nullptr: the application's clipboard.
  explicit TGClipboard(QClipboard* clipboard = nullptr);

  // Writing adds the format to what the clipboard holds; other formats stay.
  std::string ObjectText() const;
  void setObjectText(const std::string& text);
  std::string RowText() const;
  void setRowText(const std::string& text);
  bool hasObject() const;
  // The item code of the object's root "type" (modulo 100); -1 when there is no object or its
  // root has no whole-number "type".
  int ItemType() const;
  // True when the object is a folder of objects of that code (type / 100 above 0).
  bool IsFolder() const;

 private:
  QClipboard* board() const;
  QClipboard* FBoard;
};

class TCwClipboard {
 public:
  explicit TCwClipboard(QClipboard* clipboard = nullptr);

  // A component or folder replaces the clipboard with the format and the same text as plain
  // text; a report replaces it with the format alone; a code fragment with the format and
  // plain text.
  std::string AsCwText() const;
  void setAsCwText(const std::string& text);
  std::string AsCwReposFolderText() const;
  void setAsCwReposFolderText(const std::string& text);
  std::string AsCwReposReportText() const;
  void setAsCwReposReportText(const std::string& text);
  std::string AsCwCodeText() const;
  void setAsCwCodeText(const std::string& text);
  bool hasCwComp() const;
  bool hasCwReposFolder() const;
  bool hasCwReposReport() const;
  bool hasCwCode() const;
  void clear();

 private:
  QClipboard* board() const;
  std::string read(const char* format) const;
  bool has(const char* format) const;
  void replace(const char* format, const std::string& text, bool plainText);
  QClipboard* FBoard;
};

// The program's clipboard objects, made on first use.
TGClipboard& GClipboard();
TCwClipboard& CwClipboard();

}  // namespace vdn
