/*
 * Wraps the shared script rules for QString input and provides TScriptEdit, the script page's
 * editor. A child gutter widget is painted by the editor itself. Its width follows the block count
 * and resizes, and it scrolls or repaints with the editor's update requests. Drags from a
 * QTreeWidget and repository code items move the caret to the mouse. Their drops are only reported
 * through signals for the page to act on, and the context menu is likewise left to a listener
 * through popupRequested.
 */
#include "gui/scriptedit.h"

#include "gui/cwclip.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTreeWidget>

namespace vdn {

// -- texts -------------------------------------------------------------------------------------

const TScriptChars& editorChars() {
  // Built once, and relies on Qt's Unicode case folding and letter test.
  static const TScriptChars chars{
      [](char32_t c) { return QChar::toCaseFolded(c); },
      [](char32_t c) { return QChar::isLetterOrNumber(c); },
  };
  return chars;
}

QString editorText(const QString& text) {
  QString t = text;
  // QTextCursor::selectedText marks line breaks with U+2029, so this turns them into LF as the
  // rules expect.
  t.replace(QChar::ParagraphSeparator, '\n');
  t.replace(QChar::LineSeparator, '\n');
  return t;
}

std::optional<std::pair<int, int>> placeholderAt(const QString& line, int col) {
  return placeholderAt(line.toStdU16String(), col);
}

QString scriptWordAt(const QString& line, int col) {
  return QString::fromStdU16String(scriptWordAt(line.toStdU16String(), col, editorChars()));
}

std::optional<QString> repositoryCodeText(const QMimeData* data) {
  // Takes only a drag whose kMimeReposDrag payload is exactly "code" and which also carries
  // kMimeCwCode. It also yields nothing when codeItemText cannot read that data.
  if (!data || !data->hasFormat(kMimeReposDrag) || data->data(kMimeReposDrag) != "code" ||
      !data->hasFormat(kMimeCwCode))
    return std::nullopt;
  const QByteArray text = data->data(kMimeCwCode);
  const auto code = codeItemText(std::string_view(text.constData(), std::size_t(text.size())));
  if (!code) return std::nullopt;
  return QString::fromStdString(*code);
}

// -- the editor --------------------------------------------------------------------------------

class TScriptGutter : public QWidget {
 public:
  explicit TScriptGutter(TScriptEdit* edit) : QWidget(edit), FEdit(edit) {}
  QSize sizeHint() const override { return {FEdit->gutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { FEdit->paintGutter(event); }

 private:
  TScriptEdit* FEdit;
};

TScriptEdit::TScriptEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("managerEdit");
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setAcceptDrops(true);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(10);
  setFont(mono);
  // Tab stops two spaces wide match the two blanks the Tab key inserts.
  setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 2);
  FGutter = new TScriptGutter(this);
  FGutter->setObjectName("managerGutter");
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A scroll moves the gutter by the same amount. Any other update repaints just the matching
    // strip.
    if (dy)
      FGutter->scroll(0, dy);
    else
      FGutter->update(0, rect.y(), FGutter->width(), rect.height());
  });
  updateGutterWidth();
}

int TScriptEdit::gutterWidth() const {
  // The width rule gets the line count and the width of one digit.
  return vdn::gutterWidth(blockCount(), fontMetrics().horizontalAdvance(QLatin1Char('9')));
}

void TScriptEdit::updateGutterWidth() {
  // The viewport margin leaves the room, and the gutter is laid over that room on the left.
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect cr = contentsRect();
  FGutter->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
}

QString TScriptEdit::currentLine() const { return textCursor().block().text(); }
int TScriptEdit::currentColumn() const { return textCursor().positionInBlock(); }

void TScriptEdit::keyPressEvent(QKeyEvent* event) {
  // Tab with Ctrl or Alt goes to the base class. Any other Tab inserts two blanks.
  if (event->key() == Qt::Key_Tab &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    insertPlainText("  ");
  } else {
    QPlainTextEdit::keyPressEvent(event);
  }
  updateGutterWidth();
}

void TScriptEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  updateGutterWidth();
}

// Checked in order. QTreeWidget sources are taken first, then repository code items, and every
// other item view is refused. All remaining drags get the base class's handling.
void TScriptEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (qobject_cast<QTreeWidget*>(event->source())) {
    setFocus();
    event->acceptProposedAction();
    return;
  }
  if (repositoryCodeText(event->mimeData())) {
    setFocus();
    event->acceptProposedAction();
    return;
  }
  // Other items of trees carry their texts, not script.
  if (qobject_cast<QAbstractItemView*>(event->source())) {
    event->ignore();
    return;
  }
  QPlainTextEdit::dragEnterEvent(event);
}

void TScriptEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (qobject_cast<QTreeWidget*>(event->source()) || repositoryCodeText(event->mimeData())) {
    // The caret follows the mouse, so the drop lands where the user sees it.
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(event);
}

void TScriptEdit::dropEvent(QDropEvent* event) {
  // For tree and code drops, the editor inserts nothing itself. It places the caret and signals,
  // and the listener inserts the text.
  if (QObject* source = event->source(); qobject_cast<QTreeWidget*>(source)) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    emit treeDropped(source);
    return;
  }
  if (const auto code = repositoryCodeText(event->mimeData())) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->acceptProposedAction();
    emit codeDropped(*code);
    return;
  }
  QPlainTextEdit::dropEvent(event);
}

// No built-in menu is shown, and popupRequested gets the event's global position.
void TScriptEdit::contextMenuEvent(QContextMenuEvent* event) {
  emit popupRequested(event->globalPos());
}

void TScriptEdit::paintGutter(QPaintEvent* event) {
  QPainter painter(FGutter);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  QTextBlock block = firstVisibleBlock();
  // `top` and `bottom` are a block's edges in viewport coordinates. The walk starts at the first
  // visible block and stops past the bottom of the area to repaint.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top())
      painter.drawText(0, top, FGutter->width() - 6, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

}  // namespace vdn
