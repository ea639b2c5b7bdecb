// The manager script's editor: a plain-text editor with a line-number gutter, two blanks for a
// tab, and drops of tree nodes and repository code items at the caret.
#pragma once

#include "gui/simscriptrules.h"

#include <QPlainTextEdit>
#include <QString>

#include <optional>
#include <utility>

class QMimeData;

namespace vdn {

// -- texts on Qt strings (the rest is in gui/simscriptrules.h) ---------------------------------

// The editor's letters and case folding (Unicode), for the rules.
const TScriptChars& editorChars();
// A selection's text with its paragraph and line separators as LF.
QString editorText(const QString& text);
// placeholderAt on the editor's text.
std::optional<std::pair<int, int>> placeholderAt(const QString& line, int col);
// The word the caret at `col` stands in or before (empty when it stands after its end).
QString scriptWordAt(const QString& line, int col);
// The code lines of a repository "code" item being dragged, joined by line breaks; nothing for
// any other drag.
std::optional<QString> repositoryCodeText(const QMimeData* data);

// -- the editor -----------------------------------------------------------------------------------

class TScriptEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TScriptEdit(QWidget* parent = nullptr);

  int gutterWidth() const;
  // The room left for the gutter beside the text.
  int leftMargin() const { return viewportMargins().left(); }
  void updateGutterWidth();
  QWidget* gutter() const { return FGutter; }
  // The line of the caret and the caret's column in it.
  QString currentLine() const;
  int currentColumn() const;

 signals:
  // Something was dropped from a tree (source) at the caret.
  void treeDropped(QObject* source);
  // A repository code item was dropped at the caret.
  void codeDropped(const QString& code);
  void popupRequested(const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TScriptGutter;
  void paintGutter(QPaintEvent* event);
  QWidget* FGutter = nullptr;
};

}  // namespace vdn
