/*
 * Shows a small frameless tool window that stays on top, a sky-blue sunken panel with a centred
 * message and a 0–100 progress bar that stays hidden until the first progress value arrives.
 * SetMsg widens the window for longer text and lays the panel, bar and label out again at the new
 * width. StartSimTimer keeps a simulation pointer that tick polls every 500 ms for its
 * CreationProgress, until StopSimTimer halts the timer.
 */
#include "gui/progressform.h"

#include "gui/cwsim.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace vdn {

TProgressForm::TProgressForm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FPanel(new QFrame(this)),
      FLabel(new QLabel(FPanel)),
      FBar(new QProgressBar(FPanel)),
      FTimer(new QTimer(this)) {
  resize(150, 44);
  FPanel->setGeometry(0, 0, 150, 44);
  FPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FPanel->setAutoFillBackground(true);
  QPalette pal = FPanel->palette();
  pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));  // sky blue
  FPanel->setPalette(pal);
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->move(0, 6);
  FBar->setRange(0, 100);
  FBar->setTextVisible(false);
  FBar->setValue(0);
  FBar->setGeometry(4, 30, 142, 10);
  FBar->hide();
  FTimer->setInterval(500);
  connect(FTimer, &QTimer::timeout, this, [this] { tick(); });
  if (mainWindow) {
    const QRect r = mainWindow->geometry();
    // Centres the window on the main window's geometry, e.g. a main window centred at (600,400)
    // puts this 150x44 window's top-left at (525,378).
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
}

void TProgressForm::SetMsg(const QString& amsg) {
  FLabel->setText(amsg);
  FLabel->adjustSize();
  const int w = FLabel->fontMetrics().horizontalAdvance(amsg);
  // Worked case: a label 130 wide makes 130+50=180 > 150, so the window becomes 180 wide and the
  // bar 172 wide at x=4; a later narrower text never shrinks it back.
  if (w > FLastTextWidth) {
    if (FLabel->width() + 50 > width()) resize(FLabel->width() + 50, height());
    FLastTextWidth = w;
  }
  FPanel->setGeometry(0, 0, width(), height());
  FBar->setGeometry(4, 30, width() - 8, 10);
  FLabel->move((width() - FLabel->width()) / 2, FLabel->y());
  repaint();
}

void TProgressForm::setProgress(int value) {
  FBar->show();
  // Values are clamped to the bar's range, so incProgress(30) at 90 shows 100, not 120.
  FBar->setValue(std::clamp(value, 0, 100));
}

void TProgressForm::incProgress(int value) { setProgress(FBar->value() + value); }

void TProgressForm::StartSimTimer(const TCWSimulation* sim) {
  FSim = sim;
  FTimer->start();
}

void TProgressForm::StopSimTimer() { FTimer->stop(); }

void TProgressForm::tick() {
  // With no simulation set, a tick does nothing.
  if (FSim) setProgress(FSim->CreationProgress());
}

}  // namespace vdn
