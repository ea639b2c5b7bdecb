// Shows the paddock init-data dialog on an undulating paddock and saves a picture of it.
#include "paddock_dlg.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? argv[1] : ".");
  vdn::TPaddockDlg dlg;
  dlg.setValues(vdn::readPaddockInitData(
      "<initsection><init name=\"area\" kind=\"double\"><val>12.5</val></init>"
      "<init name=\"slope\" kind=\"double\"><val>8.0</val></init></initsection>"));
  dlg.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString path = out.filePath("paddock-editor.png");
  if (!dlg.grab().save(path, "PNG")) {
    std::fprintf(stderr, "paddock_editor_shot: cannot write %s\n", qPrintable(path));
    return 1;
  }
  std::printf("%s\n", qPrintable(path));
  return 0;
}
