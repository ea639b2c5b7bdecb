/*
 * Reads and writes the program's private formats on a Qt clipboard and packs palette drags into
 * mime data. TGClipboard adds one format to whatever the clipboard already holds. TCwClipboard
 * replaces the whole contents, optionally adding the same text as plain text. Both work on an
 * injected QClipboard or on the application's own. GClipboard and CwClipboard each hand out one
 * shared instance, built on first call. Payloads travel as raw bytes in both directions, with no
 * conversion.
 */
#include "gui/cwclip.h"

#include "core/xmlparser.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <charconv>

namespace vdn {

namespace {

// Copies the string's bytes unchanged, including any embedded zero bytes; mimeText reads them back
// the same way.
QByteArray bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The whole-number "type" of the object's root element.
bool objectTypeCode(const std::string& objectText, int& code) {
  // An empty payload means there is no object, so it returns false without parsing.
  if (objectText.empty()) return false;
  TXMLParser parser(objectText);
  if (!parser.parseOK()) return false;
  const std::string type = TXMLParser::getAttrValue(parser.rootNode(), "type");
  // The whole attribute must be consumed: "305" gives 305, while "12x" or " 12" are rejected.
  const auto [end, ec] = std::from_chars(type.data(), type.data() + type.size(), code);
  return !type.empty() && ec == std::errc() && end == type.data() + type.size();
}

}  // namespace

std::unique_ptr<QMimeData> paletteDragData(const std::string& palette, const std::string& name) {
  auto data = std::make_unique<QMimeData>();
  // The receiver cuts at the first line feed, so the name part may itself contain line feeds.
  data->setData(kMimePaletteItem, bytes(palette + "\n" + name));
  return data;
}

bool paletteDragItem(const QMimeData* data, std::string& palette, std::string& name) {
  if (!data || !data->hasFormat(kMimePaletteItem)) return false;
  const std::string text = mimeText(data, kMimePaletteItem);
  const auto cut = text.find('\n');
  if (cut == std::string::npos) return false;
  palette = text.substr(0, cut);
  name = text.substr(cut + 1);
  // An empty name counts as no item, although both output strings have already been assigned.
  return !name.empty();
}

std::string mimeText(const QMimeData* data, const char* format) {
  if (!data || !data->hasFormat(format)) return {};
  return data->data(format).toStdString();
}

// -- TGClipboard ----------------------------------------------------------------------------

TGClipboard::TGClipboard(QClipboard* clipboard) : FBoard(clipboard) {}

// With no injected clipboard, the application clipboard is looked up on every call rather than
// once at construction.
QClipboard* TGClipboard::board() const { return FBoard ? FBoard : QGuiApplication::clipboard(); }

std::string TGClipboard::ObjectText() const { return mimeText(board()->mimeData(), kMimeSFObject); }
std::string TGClipboard::RowText() const { return mimeText(board()->mimeData(), kMimeSFTableRow); }
bool TGClipboard::hasObject() const {
  const QMimeData* data = board()->mimeData();
  return data && data->hasFormat(kMimeSFObject);
}

namespace {

// Adds one format to what the clipboard holds.
void addFormat(QClipboard* board, const char* format, const std::string& text) {
  auto data = std::make_unique<QMimeData>();
  // Copies every existing format because setMimeData replaces the whole contents. Without this,
  // setting a row would drop the object. setMimeData takes ownership, hence the release.
  if (const QMimeData* old = board->mimeData()) {
    for (const QString& f : old->formats()) data->setData(f, old->data(f));
  }
  data->setData(format, bytes(text));
  board->setMimeData(data.release());
}

}  // namespace

void TGClipboard::setObjectText(const std::string& text) {
  addFormat(board(), kMimeSFObject, text);
}
void TGClipboard::setRowText(const std::string& text) { addFormat(board(), kMimeSFTableRow, text); }

int TGClipboard::ItemType() const {
  int code = 0;
  // Type "305" gives ItemType 5 and IsFolder true; "5" gives 5 and false; no parsable type gives
  // -1.
  return objectTypeCode(ObjectText(), code) ? code % 100 : -1;
}

bool TGClipboard::IsFolder() const {
  int code = 0;
  // A negative code such as -205 gives -2 from the division, so it is not a folder.
  return objectTypeCode(ObjectText(), code) && code / 100 > 0;
}

// -- TCwClipboard ---------------------------------------------------------------------------

TCwClipboard::TCwClipboard(QClipboard* clipboard) : FBoard(clipboard) {}

QClipboard* TCwClipboard::board() const { return FBoard ? FBoard : QGuiApplication::clipboard(); }

std::string TCwClipboard::read(const char* format) const {
  return mimeText(board()->mimeData(), format);
}

bool TCwClipboard::has(const char* format) const {
  const QMimeData* data = board()->mimeData();
  return data && data->hasFormat(format);
}

// A fresh QMimeData is built on each call, so every earlier format on the clipboard is dropped.
void TCwClipboard::replace(const char* format, const std::string& text, bool plainText) {
  auto data = std::make_unique<QMimeData>();
  if (plainText) data->setText(QString::fromStdString(text));
  data->setData(format, bytes(text));
  board()->setMimeData(data.release());
}

std::string TCwClipboard::AsCwText() const { return read(kMimeCwComp); }
void TCwClipboard::setAsCwText(const std::string& text) { replace(kMimeCwComp, text, true); }
std::string TCwClipboard::AsCwReposFolderText() const { return read(kMimeCwReposFolder); }
void TCwClipboard::setAsCwReposFolderText(const std::string& text) {
  replace(kMimeCwReposFolder, text, true);
}
std::string TCwClipboard::AsCwReposReportText() const { return read(kMimeCwReposReport); }
void TCwClipboard::setAsCwReposReportText(const std::string& text) {
  // Reports go out in their own format only, without plain text.
  replace(kMimeCwReposReport, text, false);
}
std::string TCwClipboard::AsCwCodeText() const { return read(kMimeCwCode); }
void TCwClipboard::setAsCwCodeText(const std::string& text) { replace(kMimeCwCode, text, true); }
bool TCwClipboard::hasCwComp() const { return has(kMimeCwComp); }
bool TCwClipboard::hasCwReposFolder() const { return has(kMimeCwReposFolder); }
bool TCwClipboard::hasCwReposReport() const { return has(kMimeCwReposReport); }
bool TCwClipboard::hasCwCode() const { return has(kMimeCwCode); }
void TCwClipboard::clear() { board()->clear(); }

TGClipboard& GClipboard() {
  // A function-local static, constructed on first call in a thread-safe way and kept until program
  // exit.
  static TGClipboard clipboard;
  return clipboard;
}

TCwClipboard& CwClipboard() {
  static TCwClipboard clipboard;
  return clipboard;
}

}  // namespace vdn
