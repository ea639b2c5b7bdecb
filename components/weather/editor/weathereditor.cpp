/*
 * Edits the weather component's init section in a dialog. readWeatherValues turns the init text
 * into a TWeatherEditorValues record through a TEditorInfo built from the component's own
 * description, and writeWeatherValues turns a record back into text. load and acceptedText chain
 * these through setValues and values. The dialog offers four source kinds, indexed 0..3 by the
 * radio button ids. changeSourceType remembers each kind's last file name and shows only the rows
 * that kind uses. checkOK runs again on every relevant text change and enables OK only while the
 * named files and folders exist; CO2 is standard, a constant level, or a polynomial in time.
 */
#include "weathereditor.h"

#include "core/widgets/helppages.h"
#include "core/widgets/numedit.h"

#include "framework/dxlexports.h"
#include "framework/editutil.h"
#include "localityset.h"
#include "weathercomp.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace vdn {

namespace {

// The component's own description, so the editor list knows every init value's type and default.
const std::string& weatherDescription() {
  // Built on the first call from a temporary instance with no owner; every later call returns the
  // same string, and C++ makes this one-time initialisation thread-safe.
  static const std::string descr = [] {
    TWeatherInstance inst(nullptr);
    return inst.description();
  }();
  return descr;
}

// Multipliers for the CO2 coefficient edits, indexed like edtCoeff. Entries 2..4 match the "E-2",
// "E-4" and "E-6" labels next to those edits.
const double kCoeffScale[5] = {1.0, 1.0, 100.0, 10000.0, 1000000.0};

// Not core's file checks: these take the fields' own texts, and a file must be a regular one.
bool fileExists(const QString& s) { return !s.isEmpty() && QFileInfo(s).isFile(); }
bool dirExists(const QString& s) { return !s.isEmpty() && QFileInfo(s).isDir(); }

// fromStdString and toStdString convert through UTF-8, so non-ASCII path characters survive the
// round trip.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// The program's number edit: out-of-range and blank entries are refused with their messages
// when the focus leaves, and a value is only changed by what the user types.
TRealEdit* numberEdit(int decimals, double lo, double hi, double scale = 1) {
  // Worked example: a coefficient edit with scale 100 and hi 99 gets a maximum of 0.99 from the
  // division below.
  auto* e = new TRealEdit;
  e->setBlankAllowed(false);
  e->setDecPlaces(decimals);
  e->setScale(static_cast<float>(scale));
  // Bounds are of what is typed: the stored value times the scale.
  e->setMinValue(static_cast<float>(lo / scale));
  e->setMaxValue(static_cast<float>(hi / scale));
  return e;
}

// The layout is installed on the new widget, so addWidget reparents each child to it. The caller
// then only needs to place the returned row.
QWidget* row(std::initializer_list<QWidget*> ws) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  for (QWidget* x : ws) l->addWidget(x);
  return w;
}

}  // namespace

// The editor library holds no export family; its editor lists describe the weather component.
std::string libraryDescription() { return weatherDescription(); }

// Elevation and wind are copied only when readValue reports success, so an absent key leaves the
// record's own value. The CO2 array is 1-based in the editor info and 0-based in the record.
TWeatherEditorValues readWeatherValues(const std::string& initXML) {
  TWeatherEditorValues v;
  TEditorInfo info(weatherDescription());
  info.setXML(initXML);
  info.readValue("source", v.sLocKind);
  info.readValue("filename", v.FileName);
  info.readValue("locality", v.LocName);
  info.readValue("weather_db", v.WeatherDB);
  info.readValue("weatherpath", v.AuxPath);
  double d = 0;
  if (info.readValue("elevation", d)) v.fElevn = static_cast<float>(d);
  if (info.readValue("wind", d)) v.fWind = static_cast<float>(d);
  if (info.hasValue("co2_coeffs")) {
    // At most six elements are taken, matching the indices 0..5 that writeWeatherValues emits; a
    // longer array is cut off.
    const int n = std::min(info.readLength("co2_coeffs"), 6);
    for (int i = 1; i <= n; ++i) {
      info.readElement("co2_coeffs", i, d);
      v.fCO2Coeffs[i - 1] = static_cast<float>(d);
    }
  }
  return v;
}

// The CO2 array is written only up to its last nonzero coefficient. It is left out entirely when
// no coefficient is set and the level is 350. Examples: {350,0,...} writes nothing; {400,0,...}
// writes one element; {350,1.5,0,0.02,0,0} writes four.
std::string writeWeatherValues(const TWeatherEditorValues& v, bool bIncludeDefaults) {
  TEditorInfo info(weatherDescription());
  info.writeValue("source", std::string_view(v.sLocKind));
  info.writeValue("filename", std::string_view(v.FileName));
  info.writeValue("locality", std::string_view(v.LocName));
  info.writeValue("weather_db", std::string_view(v.WeatherDB));
  info.writeValue("weatherpath", std::string_view(v.AuxPath));
  info.writeValue("elevation", static_cast<double>(v.fElevn));
  info.writeValue("wind", static_cast<double>(v.fWind));
  int last = 0;
  for (int i = 1; i <= 5; ++i)
    if (v.fCO2Coeffs[i] != 0.0f) last = i;
  if (last > 0 || v.fCO2Coeffs[0] != 350.0f) {
    for (int i = 0; i <= last; ++i)
      info.writeElement("co2_coeffs", i + 1, static_cast<double>(v.fCO2Coeffs[i]));
  }
  return info.sXMLText(bIncludeDefaults, -1);
}

// The widgets are built top to bottom. The button ids given here (0..3 for sources, 0..2 for CO2)
// are the indices used by FCurrentSourceType, co2Choice and the label, title and filter tables.
TWeatherEditDlg::TWeatherEditDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Initialise Weather");
  auto* top = new QVBoxLayout(this);

  auto* srcBox = new QGroupBox("Source of weather data");
  auto* srcLay = new QVBoxLayout(srcBox);
  rgrpSource = new QButtonGroup(this);
  const char* sources[] = {"Locality in locality set", "Single locality in file",
                           "Climora weather file", "SILO weather file"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(sources[i]);
    rgrpSource->addButton(b, i);
    srcLay->addWidget(b);
  }
  top->addWidget(srcBox);

  lblFileName = new QLabel("File name (*.set)");
  edtFileName = new QLineEdit;
  edtFileName->setToolTip("File name");
  auto* btnSelectFileName = new QPushButton("Browse...");
  top->addWidget(lblFileName);
  top->addWidget(row({edtFileName, btnSelectFileName}));

  cbxLocInSet = new QComboBox;
  locRow = row({new QLabel("Locality name"), cbxLocInSet});
  top->addWidget(locRow);

  edtWeatherGDB = new QLineEdit;
  edtWeatherGDB->setToolTip("Database file or path to compressed files");
  auto* btnSelectWeatherDB = new QPushButton("Browse...");
  btnSelectWeatherDB->setToolTip("Choose the type of database");
  // The Browse button opens a menu that chooses between a database file and a folder of compressed
  // files. The two choices are told apart later only by whether the text has a suffix.
  auto* dbMenu = new QMenu(btnSelectWeatherDB);
  connect(dbMenu->addAction("Database file..."), &QAction::triggered, this,
          [this] { selectDatabaseFile(); });
  connect(dbMenu->addAction("Compressed archive..."), &QAction::triggered, this,
          [this] { selectArchiveFolder(); });
  btnSelectWeatherDB->setMenu(dbMenu);
  dbRow = row({new QLabel("Weather database"), edtWeatherGDB, btnSelectWeatherDB});
  top->addWidget(dbRow);

  edtAuxPath = new QLineEdit;
  auto* btnSelectAuxPath = new QPushButton("Browse...");
  auxRow = row({new QLabel("Auxiliary data in path"), edtAuxPath, btnSelectAuxPath});
  top->addWidget(auxRow);

  edtElevation = numberEdit(1, -200, 8000);
  edtWind = numberEdit(2, 0, 20);
  pnlSILOData = row({new QLabel("Elevation"), edtElevation, new QLabel("m"),
                     new QLabel("Constant wind speed"), edtWind, new QLabel("m/s")});
  top->addWidget(pnlSILOData);

  auto* co2Box = new QGroupBox;
  auto* co2Lay = new QHBoxLayout(co2Box);
  rgrpCO2 = new QButtonGroup(this);
  const char* co2[] = {"Standard [CO2]", "Constant [CO2]", "Variable [CO2]"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(co2[i]);
    rgrpCO2->addButton(b, i);
    co2Lay->addWidget(b);
  }
  top->addWidget(co2Box);

  // Starting at 350 means that switching from standard to constant shows the standard level first.
  edtConstCO2 = numberEdit(1, 100, 2000);
  edtConstCO2->setValue(350);
  panelConstCO2 = row({new QLabel("CO2 concentration"), edtConstCO2, new QLabel("ppm")});
  top->addWidget(panelConstCO2);

  edtCoeff[0] = numberEdit(1, 100, 2000);
  // c1..c4 are typed scaled (c2 in units of 1E-2, ...) and stored as the coefficients.
  for (int i = 1; i <= 4; ++i) edtCoeff[i] = numberEdit(3, -99, 99, kCoeffScale[i]);
  panelTimeCO2 = row({new QLabel("2001 level"), edtCoeff[0], new QLabel("ppm +"), edtCoeff[1],
                      new QLabel("t +"), edtCoeff[2], new QLabel("E-2 t\u00B2 +"), edtCoeff[3],
                      new QLabel("E-4 t\u00B3 +"), edtCoeff[4], new QLabel("E-6 t\u2074")});
  top->addWidget(panelTimeCO2);

  btnOK = new QPushButton("OK");
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton("Cancel");
  auto* btnHelp = new QPushButton("Help");
  top->addWidget(row({btnOK, btnCancel, btnHelp}));

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { showHelp(); });
  connect(btnSelectFileName, &QPushButton::clicked, this, [this] { selectFileName(); });
  connect(btnSelectAuxPath, &QPushButton::clicked, this, [this] { selectAuxPath(); });
  // idClicked fires only on user clicks, not on setChecked. For that reason setSourceIndex,
  // setValues and the constructor call changeSourceType themselves.
  connect(rgrpSource, &QButtonGroup::idClicked, this, [this](int id) { changeSourceType(id); });
  // textChanged also fires on programmatic setText, so any code that sets the file name reloads
  // the locality list unless it blocks signals.
  connect(edtFileName, &QLineEdit::textChanged, this, [this] { changeLocSetFile(); });
  connect(edtWeatherGDB, &QLineEdit::textChanged, this, [this] { weatherDBChanged(); });
  connect(edtAuxPath, &QLineEdit::textChanged, this, [this] { checkOK(); });
  connect(rgrpCO2, &QButtonGroup::idClicked, this, [this] { showCO2Panels(); });

  // Checking the buttons emits no idClicked, so the two handlers are called directly to put the
  // rows into a consistent starting state.
  rgrpSource->button(0)->setChecked(true);
  rgrpCO2->button(0)->setChecked(true);
  changeSourceType(0);
  showCO2Panels();
  // The height is fixed to the hint of this starting layout, which is a locality set source with
  // standard CO2.
  setFixedHeight(sizeHint().height());
}

void TWeatherEditDlg::load(const std::string& initXML) { setValues(readWeatherValues(initXML)); }

std::string TWeatherEditDlg::acceptedText() const { return writeWeatherValues(values(), true); }

int TWeatherEditDlg::co2Choice() const { return rgrpCO2->checkedId(); }

// choice must be 0..2, because button() returns null for any other id.
void TWeatherEditDlg::setCO2Choice(int choice) {
  rgrpCO2->button(choice)->setChecked(true);
  showCO2Panels();
}

// index must be 0..3, for the same reason as setCO2Choice.
void TWeatherEditDlg::setSourceIndex(int index) {
  rgrpSource->button(index)->setChecked(true);
  changeSourceType(index);
}

// An unrecognised kind, such as an empty one, falls back on the locality name: "Farm" selects the
// locality set, and an empty name selects the single locality file.
void TWeatherEditDlg::setValues(const TWeatherEditorValues& v) {
  int index;
  if (v.sLocKind == "locality_set")
    index = 0;
  else if (v.sLocKind == "locality_file")
    index = 1;
  else if (v.sLocKind == "cwf")
    index = 2;
  else if (v.sLocKind == "silo")
    index = 3;
  else
    index = v.LocName.empty() ? 1 : 0;
  rgrpSource->button(index)->setChecked(true);
  changeSourceType(index);

  // The file name is set after changeSourceType, so its textChanged fills the locality list for
  // the new source before the name is looked up in it.
  edtFileName->setText(q(v.FileName));
  if (index == 0) {
    // findText returns -1 for a name not in the list, which clears the selection and stores -1.
    cbxLocInSet->setCurrentIndex(cbxLocInSet->findText(q(v.LocName)));
    FLastLocalityIndex = cbxLocInSet->currentIndex();
  }
  if (index <= 1) {
    edtWeatherGDB->setText(q(v.WeatherDB));
    edtAuxPath->setText(q(v.AuxPath));
  } else if (index == 3) {
    edtElevation->setValue(v.fElevn);
    edtWind->setValue(v.fWind);
  }

  // The choice is derived as follows. Any nonzero c1..c4 selects variable. Otherwise a level of 0
  // is read as the standard 350, a level within 1e-4 of 350 selects standard, and anything else
  // selects constant. Examples: {0,...} gives standard; {400,0,...} gives constant 400;
  // {350,0,0.5,...} gives variable.
  int last = 0;
  for (int i = 1; i <= 4; ++i)
    if (v.fCO2Coeffs[i] != 0.0f) last = i;
  double level = v.fCO2Coeffs[0];
  if (last == 0 && level == 0.0) level = 350.0;
  int choice = last > 0 ? 2 : (std::fabs(level - 350.0) < 0.0001 ? 0 : 1);
  // Both panels receive the level, so switching the choice afterwards shows the same value.
  edtConstCO2->setValue(static_cast<float>(level));
  edtCoeff[0]->setValue(static_cast<float>(level));
  for (int i = 1; i <= 4; ++i) edtCoeff[i]->setValue(v.fCO2Coeffs[i]);
  setCO2Choice(choice);
  checkOK();
}

// sLocKind is not set for the two locality sources. setValues tells them apart on reading back by
// whether LocName is empty.
TWeatherEditorValues TWeatherEditDlg::values() const {
  TWeatherEditorValues v;
  // File names keep their letter case: Linux file names are case-sensitive.
  v.FileName = s(edtFileName->text());
  switch (FCurrentSourceType) {
    case 0:
      v.LocName = s(cbxLocInSet->currentText());
      // The locality set source also carries the database and auxiliary path, so it falls through
      // to case 1.
      [[fallthrough]];
    case 1:
      v.WeatherDB = s(edtWeatherGDB->text());
      v.AuxPath = s(edtAuxPath->text());
      break;
    case 2:
      v.sLocKind = "cwf";
      break;
    default:
      v.sLocKind = "silo";
      v.fElevn = edtElevation->Value();
      v.fWind = edtWind->Value();
      break;
  }
  // Choice 0 (standard) leaves the coefficients at the record's defaults. writeWeatherValues then
  // omits them when those defaults are the standard level.
  if (co2Choice() == 1) {
    v.fCO2Coeffs[0] = edtConstCO2->Value();
  } else if (co2Choice() == 2) {
    v.fCO2Coeffs[0] = edtCoeff[0]->Value();
    // The edits hold the coefficients themselves: nothing is rounded again on OK.
    for (int i = 1; i <= 4; ++i) v.fCO2Coeffs[i] = edtCoeff[i]->Value();
  }
  return v;
}

// The order matters. Save the old kind's locality index and file, switch the index, restore the
// new kind's file with signals blocked, update the rows, and then refresh the list and OK state
// once.
void TWeatherEditDlg::changeSourceType(int index) {
  // isVisibleTo checks visibility relative to the dialog, so this also works before the dialog is
  // shown.
  if (locRow->isVisibleTo(this)) FLastLocalityIndex = cbxLocInSet->currentIndex();
  FLastFileUsed[FCurrentSourceType] = s(edtFileName->text());
  FCurrentSourceType =
      index;  // set first: the text change below lists the localities of the new source
  {
    QSignalBlocker block(edtFileName);
    edtFileName->setText(q(FLastFileUsed[index]));
  }
  locRow->setVisible(index == 0);
  // The aux row is shown here for the locality kinds; weatherDBChanged then hides it again when
  // the database is an .fdb or .gdb file.
  dbRow->setVisible(index <= 1);
  auxRow->setVisible(index <= 1);
  pnlSILOData->setVisible(index == 3);
  const char* labels[] = {"File name (*.set)", "File name (*.loc)", "File name (*.met)",
                          "File name"};
  lblFileName->setText(labels[index]);
  changeLocSetFile();
  weatherDBChanged();
  // The saved index is reapplied to the refilled list. A saved -1 passes the check and clears the
  // selection.
  if (index == 0 && FLastLocalityIndex < cbxLocInSet->count())
    cbxLocInSet->setCurrentIndex(FLastLocalityIndex);
}

// The list is cleared on every call. It is refilled only for the locality set source when the text
// names a regular file.
void TWeatherEditDlg::changeLocSetFile() {
  cbxLocInSet->clear();
  if (FCurrentSourceType == 0) {
    const QString file = edtFileName->text();
    cbxLocInSet->setEnabled(fileExists(file));
    if (fileExists(file)) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      try {
        TLocalitySet set(s(file), LocalitySetVersion);
        for (const std::string& n : set.names(0)) cbxLocInSet->addItem(q(n));
      } catch (...) {
        std::cout << "Error using TLocalitySet instance in ChangeLocSetFile()" << std::endl;
      }
      // The wait cursor is restored on both the success and the exception path, because the
      // exception is caught above.
      QApplication::restoreOverrideCursor();
      if (cbxLocInSet->count() > 0) cbxLocInSet->setCurrentIndex(0);
    }
  }
  checkOK();
}

// The file name must exist for every source. For the locality kinds, a database text with a suffix
// must be an existing file, and one without a suffix must be an existing folder together with an
// existing auxiliary folder. Example: an existing "wx.gdb" passes whatever the aux path is.
void TWeatherEditDlg::checkOK() {
  const QString file = edtFileName->text();
  bool ok = fileExists(file);
  if (ok && FCurrentSourceType <= 1) {
    const QString db = edtWeatherGDB->text();
    if (QFileInfo(db).suffix().isEmpty())
      ok = dirExists(db) && dirExists(edtAuxPath->text());
    else
      ok = fileExists(db);
  }
  btnOK->setEnabled(ok);
}

// The suffix comparison ignores letter case, so "W.GDB" also hides the auxiliary row.
void TWeatherEditDlg::weatherDBChanged() {
  const QString ext = QFileInfo(edtWeatherGDB->text()).suffix().toLower();
  auxRow->setVisible(ext != "fdb" && ext != "gdb" && FCurrentSourceType <= 1);
  checkOK();
}

// The standard choice (0) shows neither panel.
void TWeatherEditDlg::showCO2Panels() {
  panelConstCO2->setVisible(co2Choice() == 1);
  panelTimeCO2->setVisible(co2Choice() == 2);
}

// The title and filter follow the current source. Cancelling leaves the text unchanged, and a
// chosen file reloads the locality list through textChanged.
void TWeatherEditDlg::selectFileName() {
  static const char* titles[] = {"Select Locality Set File", "Select Locality File",
                                 "Select Climora Weather File", "Select SILO File"};
  static const char* filters[] = {
      "Locality Set Files (*.set);;All files (*)", "Locality Files (*.loc);;All files (*)",
      "Climora Files (*.met);;All files (*)", "SILO Files (*.txt *.zip);;All files (*)"};
  const QString f = QFileDialog::getOpenFileName(this, titles[FCurrentSourceType],
                                                 edtFileName->text(), filters[FCurrentSourceType]);
  if (!f.isEmpty()) edtFileName->setText(f);
}

void TWeatherEditDlg::selectDatabaseFile() {
  const QString f =
      QFileDialog::getOpenFileName(this, "Select Weather Database", edtWeatherGDB->text(),
                                   "Weather Database (*.fdb *.gdb);;All files (*)");
  if (!f.isEmpty()) edtWeatherGDB->setText(f);
}

// checkOK runs even when the folder dialog is cancelled; a chosen folder has already triggered it
// through textChanged.
void TWeatherEditDlg::selectArchiveFolder() {
  const QString d = QFileDialog::getExistingDirectory(this, QString(), edtWeatherGDB->text());
  if (!d.isEmpty()) edtWeatherGDB->setText(d);
  checkOK();
}

void TWeatherEditDlg::selectAuxPath() {
  const QString d = QFileDialog::getExistingDirectory(this, QString(), edtAuxPath->text());
  if (!d.isEmpty()) edtAuxPath->setText(d);
}

void TWeatherEditDlg::showHelp() {
  // The weather help is an HTML page of ours; a missing page is logged, not shown.
  showHelpTopic("weather.chm", 0);
}

}  // namespace vdn
