// Draws the main window with a small palette and saves it as main_window.png in the folder
// given (for scripts/screenshot-widgets, under a virtual X server).
#include "core/modelreg.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/startup.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <stdlib.h>

#include <filesystem>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  std::string t = (std::filesystem::temp_directory_path() / "vdn-shot-XXXXXX").string();
  const std::filesystem::path tmp = ::mkdtemp(t.data());
  int rc = 1;
  {
    vdn::TModelRegistry reg(vdn::kProductKey, nullptr, (tmp / "registry.xml").string());
    for (const auto& [palette, name] : {std::pair{"Standard", "clock"},
                                        {"Standard", "weather"},
                                        {"Standard", "output"},
                                        {"Standard", "manager"},
                                        {"Farm", "paddock"}}) {
      vdn::TModelInfo info;
      info.Palette = palette;
      info.Name = name;
      info.Path = std::string("/opt/verdane/") + name + ".so";
      reg.registerModel(info);
    }
    vdn::TNVSession session("verdane.ini", (tmp / "work").string());
    vdn::TMainForm window(session, reg, {});
    window.resize(900, 560);
    window.show();
    QTimer::singleShot(300, [&] {
      rc = window.grab().save(out + "/main_window.png") ? 0 : 1;
      window.close();
      app.quit();
    });
    app.exec();
  }
  std::filesystem::remove_all(tmp);
  return rc;
}
