/*
 * Builds and runs the paddock init-data dialog. editPaddockValues parses the init text, loads it
 * into a TPaddockDlg with SetValues, and runs the dialog or takes its answer from
 * VDN_EDITOR_AUTO_ACCEPT. On OK it writes GetValues back as text. A stored slope whose steepness
 * matches one of five named classes is shown as that class; any other slope shows as "Angle of"
 * with an editable angle. SlopeClick shows or hides that angle edit whenever the selection
 * changes, and the allocator is held in FAllocator and returned unchanged.
 */
#include "paddock_dlg.h"

#include "components/paddock/paddclass.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "core/widgets/nativeparent.h"
#include "core/widgets/numedit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vdn {

namespace {

// Only its address is used, as the argument to getAppDir.
const int moduleMarker = 0;

struct SlopeClass {
  const char* name;
  float steepness;
};
// The order fixes the combo indices 0-4; the "Angle of" entry added after them is index 5, which
// is ANGLE_OF. Through slopeFromSteepness, the tests expect these classes to become 0.0, 4.2, 8.3,
// 12.3 and 16.3 degrees.
const std::array<SlopeClass, 5> SLOPE_CLASSES = {{{"Level", 1.0f},
                                                  {"Gently sloping", 1.25f},
                                                  {"Undulating", 1.5f},
                                                  {"Moderately steep", 1.75f},
                                                  {"Steep", 2.0f}}};

// Only a value starting with '0' or '1' counts. In that mode messages are printed to stdout
// instead of shown in a box, and editPaddockValues takes the first character as the answer.
bool autoAnswering() {
  const char* a = std::getenv("VDN_EDITOR_AUTO_ACCEPT");
  return a && (*a == '0' || *a == '1');
}

void showMessage(QWidget* parent, const QString& text) {
  if (autoAnswering()) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  } else {
    QMessageBox::information(parent, "Paddock", text);
  }
}

}  // namespace

// The editor library holds no export family; its editor lists describe the paddock component.
std::string libraryDescription() { return paddockDescription(); }

// Both activated and currentIndexChanged call SlopeClick, so the angle edit follows changes made
// in code as well as the user's picks. The fixed size constraint resizes the dialog as the angle
// edit hides and shows.
TPaddockDlg::TPaddockDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Initialise Paddock");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* grid = new QGridLayout;
  edtArea = new TRealEdit;
  edtArea->setDecPlaces(1);
  edtArea->setMinValue(0.0001f);
  edtArea->setMaxValue(99999.0f);
  edtArea->setValue(1.0f);
  grid->addWidget(new QLabel("Area"), 0, 0);
  grid->addWidget(edtArea, 0, 1);
  grid->addWidget(new QLabel("ha"), 0, 2);

  cbxSlope = new QComboBox;
  for (const SlopeClass& c : SLOPE_CLASSES) cbxSlope->addItem(c.name);
  cbxSlope->addItem("Angle of");
  edtSlope = new TRealEdit;
  edtSlope->setDecPlaces(1);
  edtSlope->setMinValue(0.0f);
  edtSlope->setMaxValue(45.0f);
  untSlope = new QLabel;
  untSlope->setText(QString::fromUtf8("\u00BA"));
  grid->addWidget(new QLabel("Slope"), 1, 0);
  grid->addWidget(cbxSlope, 1, 1);
  grid->addWidget(edtSlope, 1, 2);
  grid->addWidget(untSlope, 1, 3);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnHelp = buttons->addButton("Help", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(cbxSlope, &QComboBox::activated, this, [this] { SlopeClick(); });
  connect(cbxSlope, &QComboBox::currentIndexChanged, this, [this] { SlopeClick(); });

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(buttons);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  SetValues(initPaddockEditorValues());
}

void TPaddockDlg::SetValues(const TPaddockEditorValues& v) {
  FAllocator = v.iAllocator;
  edtArea->setValue(static_cast<float>(v.Area));
  const float steepness = steepnessFromSlope(static_cast<float>(v.Slope));
  // A class is chosen when its steepness is within 0.003 of the stored slope's. For example, 8.3
  // degrees maps to "Undulating", while 8.0 and 30 match no class and stay under ANGLE_OF. The
  // angle is put in edtSlope in both cases.
  int index = ANGLE_OF;
  for (std::size_t i = 0; i < SLOPE_CLASSES.size(); ++i)
    if (std::fabs(SLOPE_CLASSES[i].steepness - steepness) < 0.003f) {
      index = static_cast<int>(i);
      break;
    }
  cbxSlope->setCurrentIndex(index);
  edtSlope->setValue(static_cast<float>(v.Slope));
  SlopeClick();
}

TPaddockEditorValues TPaddockDlg::GetValues() const {
  TPaddockEditorValues v;
  v.iAllocator = FAllocator;
  v.Area = edtArea->Value();
  // A negative index means nothing is selected, and it reads the angle edit just as ANGLE_OF does.
  // A class stores its angle rounded to one decimal, so "Undulating" gives 8.3.
  const int index = cbxSlope->currentIndex();
  if (index == ANGLE_OF || index < 0)
    v.Slope = edtSlope->Value();
  else
    v.Slope =
        std::round(slopeFromSteepness(SLOPE_CLASSES[static_cast<std::size_t>(index)].steepness) *
                   10.0) /
        10.0;
  return v;
}

void TPaddockDlg::SlopeClick() {
  const bool angle = cbxSlope->currentIndex() == ANGLE_OF;
  edtSlope->setVisible(angle);
  untSlope->setVisible(angle);
}

void TPaddockDlg::btnHelpClick() {
  // The page is looked up for topic 0 of paddock.chm in the application directory. If that page is
  // not a file, only a message is shown.
  const QString helpFile =
      QString::fromStdString(TOSInterface::getAppDir(&moduleMarker)) + "/paddock.chm";
  const QString page = helpPagePath(helpFile, 0);
  if (!QFileInfo(page).isFile()) {
    showMessage(this, "Cannot find " + page);
    return;
  }
  showHelpTopic(helpFile, 0);
}

// A parse failure shows its message and returns false before any dialog is built, leaving text
// unchanged. TNativeParent ties the dialog to the host's native window handle.
bool editPaddockValues(std::string& text, void* nativeParent) {
  TPaddockEditorValues values;
  try {
    values = readPaddockInitData(text);
  } catch (const std::exception& e) {
    showMessage(nullptr, QString::fromUtf8(e.what()));
    return false;
  }
  TPaddockDlg dlg;
  TNativeParent parent(dlg, nativeParent);
  dlg.setValues(values);
  const char* autoAnswer = std::getenv("VDN_EDITOR_AUTO_ACCEPT");
  bool accepted;
  if (autoAnswering())
    accepted = *autoAnswer == '1';
  else
    accepted = dlg.exec() == QDialog::Accepted;
  if (!accepted) return false;
  text = writePaddockInitData(dlg.Values());
  return true;
}

}  // namespace vdn
