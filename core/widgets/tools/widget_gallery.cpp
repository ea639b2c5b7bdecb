// Shows each edit control, the calendar dialog and the event-sequencing dialog, and saves a picture
// of each as a PNG in the folder named on the command line (default: the current folder). For
// looking at the controls as a user sees them; run it under a real or virtual X server.
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "core/stddate.h"
#include "core/stdmath.h"
#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/numedit.h"
#ifdef VDN_GALLERY_SEQDIALOG
#include <QPainter>
#include <QTabWidget>

#include "core/modelreg.h"
#include "core/widgets/seqdialog.h"
#endif

namespace {

void settle() {
  // Ten rounds give layout, painting and posted focus events, which can post further events, time
  // to run before a picture is taken.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Grabs the widget as it is now painted and writes it as a PNG in dir; prints the path on success,
// or an error on stderr and returns false so main's exit status shows the failure.
bool save(QWidget& w, const QDir& dir, const QString& name) {
  settle();
  const QString path = dir.filePath(name);
  if (!w.grab().save(path, "PNG")) {
    std::fprintf(stderr, "widget_gallery: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

#ifdef VDN_GALLERY_SEQDIALOG
// A plain coloured square standing in for a palette icon.
QIcon swatch(const QColor& colour) {
  // A 16 by 16 transparent square with a rounded, antialiased fill inset 1.5 pixels and an outline
  // darkened by a factor of 140.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(140));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  return QIcon(pm);
}

// Appends a new model entry owned by the list and returns it; each entry is heap-allocated, so the
// reference passed on as a parent stays valid when later entries are added.
vdn::TModelInfo& addModel(vdn::TModelList& list, const char* name, const char* path,
                          vdn::TModelInfo* parent) {
  list.push_back(std::make_unique<vdn::TModelInfo>());
  vdn::TModelInfo& m = *list.back();
  m.Name = name;
  m.Path = path;
  m.parent = parent;
  return m;
}

bool saveSequenceDialog(const QDir& dir) {
  vdn::TModelList sim;
  vdn::TModelInfo& clock = addModel(sim, "Time Server", "/opt/verdane/Horolan.so", nullptr);
  clock.addEvent(true, "update_time", 0, "");
  vdn::TModelInfo& paddock = addModel(sim, "paddock", "/opt/verdane/paddock.so", nullptr);
  paddock.addEvent(true, "prepare", 10,
                   "Shares light and soil water among the plant populations of the paddock");
  paddock.addEvent(true, "process", 40, "");
  // pasture is given paddock as its parent.
  vdn::TModelInfo& pasture = addModel(sim, "pasture", "/opt/verdane/pasture.so", &paddock);
  pasture.addEvent(true, "process", 40, "Daily growth of the pasture");
  pasture.addEvent(false, "post", 90, "");
  vdn::TModelInfo& stock = addModel(sim, "stock", "/opt/verdane/stock.so", nullptr);
  stock.addEvent(true, "process", 50, "");
  stock.addEvent(true, "end_step", 90, "");
  // Events can be added straight on the returned reference.
  addModel(sim, "weather", "/opt/verdane/weather.so", nullptr).addEvent(true, "prepare", 5, "");

  vdn::TModelList defaults;
  addModel(defaults, "paddock", "/opt/verdane/paddock.so", nullptr)
      .addEvent(true, "prepare", 10, "");
  // Adds a second event to the paddock entry just added to the defaults.
  defaults.back()->addEvent(true, "process", 40, "");
  addModel(defaults, "stock", "/opt/verdane/stock.so", nullptr).addEvent(true, "process", 60, "");

  const vdn::TModelImageMap map{{"system", "0"},
                                {"/opt/verdane/paddock.so", "1"},
                                {"/opt/verdane/pasture.so", "2"},
                                {"/opt/verdane/stock.so", "3"},
                                {"/opt/verdane/weather.so", "4"}};
  const QList<QIcon> icons{swatch(QColor(0x60, 0x60, 0x70)), swatch(QColor(0x8b, 0x5a, 0x2b)),
                           swatch(QColor(0x3c, 0xa0, 0x3c)), swatch(QColor(0xc0, 0x80, 0x30)),
                           swatch(QColor(0x40, 0x80, 0xd0))};
  vdn::TSeqForm form;
  form.editSequence("Configure the simulation events", sim, &map, &icons, &defaults);
  form.show();
  form.activateWindow();
  bool ok = save(form, dir, "event-sequencing.png");
  // Switches to the components page for the second picture.
  form.pages()->setCurrentIndex(vdn::TSeqForm::pgComponents);
  // save comes first in the && so it always runs, even when an earlier picture already failed.
  ok = save(form, dir, "event-sequencing-components.png") && ok;
  // Closes the dialog without accepting it.
  form.reject();
  return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The first argument, if any, names the output folder in the local 8-bit encoding.
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  // Makes the folder and any missing parents; without it no picture is written and the program
  // exits with 1.
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "widget_gallery: cannot make %s\n", qPrintable(dir.path()));
    return 1;
  }
  bool ok = true;

  QWidget window;
  window.setWindowTitle("Edit controls");
  auto* form = new QFormLayout(&window);

  auto* percent = new vdn::TRealEdit(&window);
  percent->setScale(100);
  percent->setMaxValue(1);
  percent->setDecPlaces(1);
  percent->setValue(0.255f);
  form->addRow("TRealEdit, percentage:", percent);

  auto* rate = new vdn::TDoubleEdit(&window);
  rate->setMinValue(-1000);
  rate->setMaxValue(1000);
  rate->setDecPlaces(3);
  rate->setValue(-12.3456);
  form->addRow("TDoubleEdit, 3 decimals:", rate);

  auto* blank = new vdn::TRealEdit(&window);
  blank->setValue(vdn::BLANK_VALUE);
  form->addRow("TRealEdit, blank:", blank);

  auto* count = new vdn::TIntEdit(&window);
  count->setValue(-4200);
  form->addRow("TIntEdit, decimal:", count);

  auto* flags = new vdn::TIntEdit(&window);
  flags->setBase(vdn::Hex);
  flags->setMax(0x7FFFFFFF);
  flags->setValue(0x1A2F);
  form->addRow("TIntEdit, hex:", flags);

  auto* sown = new vdn::TDateEdit(&window);
  // packDate takes day, month and year, in that order.
  sown->SetRange(vdn::packDate(1, 1, 2000), vdn::packDate(31, 12, 2010));
  sown->setCurrDate(vdn::packDate(15, 6, 2004));
  form->addRow("TDateEdit, day-month-year:", sown);

  auto* ymd = new vdn::TDateEdit(&window);
  ymd->setStyle(vdn::dsYMD);
  ymd->setCurrDate(vdn::packDate(31, 3, 1995));
  form->addRow("TDateEdit, year first:", ymd);

  auto* annual = new vdn::TDateEdit(&window);
  annual->setDateType(vdn::dtDM);
  annual->setMonth(9);
  form->addRow("TDateEdit, day-month:", annual);

  auto* month = new vdn::TDateEdit(&window);
  month->setDateType(vdn::dtMY);
  form->addRow("TDateEdit, month-year:", month);

  auto* other = new QLineEdit(&window);
  form->addRow("Plain QLineEdit:", other);

  // Width is fixed at 460; the height comes from the layout's size hint.
  window.resize(460, window.sizeHint().height());
  window.show();
  window.activateWindow();
  ok = save(window, dir, "edit-controls.png") && ok;

  // The out-of-range message, as the user meets it on leaving a control.
  percent->setFocus(Qt::TabFocusReason);
  settle();
  percent->setText("150");
  // Leaving the control with "150" in it is meant to raise the range message.
  other->setFocus(Qt::TabFocusReason);
  settle();
  // The message box is looked for among the window's children; if none is found, this counts as a
  // failure.
  if (auto* box = window.findChild<QMessageBox*>()) {
    ok = save(*box, dir, "range-message.png") && ok;
    // The box is closed so it cannot get in the way of the pictures that follow.
    box->close();
  } else {
    std::fprintf(stderr, "widget_gallery: no out-of-range message appeared\n");
    ok = false;
  }
  settle();

  vdn::TCalendarDlg calendar(&window);
  // Prepare takes a date, the two ends of a range and a flag; this call shows a range within June
  // 2000.
  calendar.Prepare(vdn::packDate(15, 6, 2000), vdn::packDate(1, 6, 2000),
                   vdn::packDate(20, 6, 2000), true);
  calendar.show();
  ok = save(calendar, dir, "calendar-range.png") && ok;

  // The same dialog is prepared again, with year 0, no range and the flag false, for the picture
  // without a year.
  calendar.Prepare(vdn::packDate(29, 2, 0), 0, 0, false);
  ok = save(calendar, dir, "calendar-no-year.png") && ok;
  calendar.hide();

#ifdef VDN_GALLERY_SEQDIALOG
  ok = saveSequenceDialog(dir) && ok;
#endif

  // Exits with 1 if any picture or the range message failed.
  return ok ? 0 : 1;
}
