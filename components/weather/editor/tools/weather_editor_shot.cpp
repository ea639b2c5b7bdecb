// Shows the weather init-data dialog on the farm example's weather and saves a picture of it,
// so anyone can look at it without running the design program.
#include "weathereditor.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? argv[1] : ".");
  const std::string met = std::string(VDN_EXAMPLES) + "/weather/farm.met";
  vdn::TWeatherEditDlg dlg;
  dlg.load(
      "<initsection><init name=\"source\" kind=\"string\"><val>cwf</val></init>"
      "<init name=\"filename\" kind=\"string\"><val>" +
      met + "</val></init></initsection>");
  dlg.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString path = out.filePath("weather-editor.png");
  if (!dlg.grab().save(path, "PNG")) {
    std::fprintf(stderr, "weather_editor_shot: cannot write %s\n", qPrintable(path));
    return 1;
  }
  std::printf("%s\n", qPrintable(path));
  return 0;
}
