// Saves a picture of the farm-system choice dialog listing a library file's farm systems, as
// a PNG file in the folder given (scripts/screenshot-widgets).
#include "farmsystem/widgets/dlgfsimport.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: import_shot <folder>\n");
    return 2;
  }
  vdn::TfrmItemImport dlg;
  try {
    dlg.init(std::string(VDN_SHOT_DATA) + "/three_farms.sffl", 13);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_shot: %s\n", e.what());
    return 1;
  }
  if (dlg.listWidget()->count() > 0) dlg.listWidget()->setCurrentRow(0);
  dlg.show();
  if (!QTest::qWaitForWindowExposed(&dlg)) std::fprintf(stderr, "import_shot: not shown\n");
  QTest::qWait(150);
  const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath("farm_system_import.png");
  if (!dlg.grab().save(file)) {
    std::fprintf(stderr, "import_shot: cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
