// A plain-text editor with the line numbers in a gutter at its left, as the repository pane's
// script page shows code.
#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

namespace vdn {

class TNumberedEdit : public QPlainTextEdit {
 public:
  // The gutter is a child widget made in the initializer list; a change in line count refits the
  // margin, and each viewport repaint either scrolls the gutter by the same dy or repaints just
  // the matching strip of it.
  explicit TNumberedEdit(QWidget* parent) : QPlainTextEdit(parent), FGutter(new Gutter(*this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMargins(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
      if (dy)
        FGutter->scroll(0, dy);
      else
        FGutter->update(0, r.y(), FGutter->width(), r.height());
    });
    updateMargins();
  }

  int gutterWidth() const {
    int digits = 1;
    // One digit is added for each power of ten in the line count, with at least two digits: 150
    // lines give 3 digits, so the width is 6 plus three widths of '9'; 5 lines still get room for
    // 2.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QPlainTextEdit::resizeEvent(e);
    const QRect cr = contentsRect();
    // On every resize the gutter is laid over the left viewport margin that updateMargins
    // reserved.
    FGutter->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
  }

 private:
  class Gutter : public QWidget {
   public:
    explicit Gutter(TNumberedEdit& edit) : QWidget(&edit), FEdit(edit) {}
    QSize sizeHint() const override { return {FEdit.gutterWidth(), 0}; }

   protected:
    void paintEvent(QPaintEvent* e) override { FEdit.paintGutter(e->rect()); }

   private:
    TNumberedEdit& FEdit;
  };

  void updateMargins() { setViewportMargins(gutterWidth(), 0, 0, 0); }

  // Walks the blocks from the first visible one, in viewport coordinates, until it passes the
  // bottom of the repaint rectangle; numbers are 1-based, and only visible blocks that reach into
  // the rectangle are drawn.
  void paintGutter(const QRect& rect) {
    QPainter p(FGutter);
    p.fillRect(rect, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= rect.bottom()) {
      if (block.isVisible() && bottom >= rect.top())
        p.drawText(0, top, FGutter->width() - 3, fontMetrics().height(), Qt::AlignRight,
                   QString::number(block.blockNumber() + 1));
      block = block.next();
      // The next block starts where this one ended, so only the first top needs the full geometry
      // call.
      top = bottom;
      bottom = top + qRound(blockBoundingRect(block).height());
    }
  }

  Gutter* FGutter;
};

}  // namespace vdn
