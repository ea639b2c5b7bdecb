#include "gui/vabout.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// The dialogs' resources live in a static library, so they are registered by hand.
static void initProgramIconResource() { Q_INIT_RESOURCE(dialogs); }

namespace vdn {

QIcon programIcon() {
  static const bool registered = (initProgramIconResource(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/dialogs/verdane.png"));
}

namespace {
// The product picture, drawn rather than shipped: fields under a sky.
QPixmap productPicture() {
  QPixmap pm(360, 220);
  QPainter p(&pm);
  QLinearGradient sky(0, 0, 0, 140);
  sky.setColorAt(0, QColor(120, 170, 230));
  sky.setColorAt(1, QColor(220, 235, 250));
  p.fillRect(0, 0, 360, 140, sky);
  p.fillRect(0, 140, 360, 80, QColor(90, 150, 60));
  p.setPen(QPen(QColor(70, 120, 45), 2));
  for (int x = -200; x < 360; x += 24) p.drawLine(x + 200, 220, x + 260, 140);
  p.setPen(Qt::white);
  QFont f(QStringLiteral("Sans Serif"), 30, QFont::Bold);
  p.setFont(f);
  p.drawText(QRect(0, 30, 360, 80), Qt::AlignCenter, QStringLiteral("Verdane"));
  return pm;
}
}  // namespace

TdlgAbout::TdlgAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Verdane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  // Fixed, as nothing in it grows: no resize strip under the button.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FPicture = new QLabel;
  FPicture->setPixmap(productPicture());
  FPicture->installEventFilter(this);
  FVersion = new QLabel(QStringLiteral("Version 1.4.5"));
  // "d mmm yyyy" with English month names, whatever the user's locale.
  FBuild = new QLabel(
      QStringLiteral("Build ") +
      QLocale(QLocale::English).toString(QDate(2012, 5, 23), QStringLiteral("d MMM yyyy")));
  FVersion->setAlignment(Qt::AlignCenter);
  FBuild->setAlignment(Qt::AlignCenter);
  layout->addWidget(FPicture);
  layout->addWidget(FVersion);
  layout->addWidget(FBuild);
  // Not every window manager gives a dialog a close box: the box closes itself too.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->setCenterButtons(true);
  FClose = buttons->button(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  layout->addWidget(buttons);
}

bool TdlgAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPicture && event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vdn
