// Draws the main window with a small palette, then a simulation window in each run-button
// layout (one run button; run and run-analysis buttons for a document with factors), and saves
// them as main_window.png, simulation_window.png and simulation_window_analysis.png, then the
// main window with its repository panel open as main_window_repository.png, in the folder given
// (for scripts/screenshot-widgets, under a virtual X server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTimer>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The four-treatment test document, its outputs in `dir`.
std::string analysisDocument(const std::string& dir) {
  std::ifstream in(VDN_SHOT_DATA "/simrun_four.vds", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = std::regex_replace(ss.str(), std::regex("@DIR@/"), dir);
  text = std::regex_replace(text, std::regex("@NAME@"), "Two factors");
  std::ofstream(dir + "analysis.vds", std::ios::binary) << text;
  return dir + "analysis.vds";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string tmp = vdn::makePrivateTempSubfolder("shot");
  int rc = 0;
  {
    vdn::TModelRegistry reg(vdn::kProductKey, nullptr, tmp + "registry.xml");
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
    vdn::TNVSession session("verdane.ini", tmp + "work");
    vdn::TMainForm window(session, reg, {});
    window.setMessage([](const QString&) {});
    window.resize(900, 560);
    window.show();
    const auto save = [&](QWidget* w, const char* name) {
      if (!w || !w->grab().save(out + "/" + name)) rc = 1;
    };
    QTimer::singleShot(300, [&] {
      save(&window, "main_window.png");
      vdn::TSimForm* single = window.Open(QString(VDN_BIN_DIR) + "/Example.vds");
      if (single) single->resize(860, 460);
      QTimer::singleShot(300, [&, single] {
        save(single, "simulation_window.png");
        if (single) single->close();
        vdn::TSimForm* factors = window.Open(QString::fromStdString(analysisDocument(tmp)));
        if (factors) factors->resize(860, 460);
        QTimer::singleShot(300, [&, factors] {
          save(factors, "simulation_window_analysis.png");
          if (QAction* repos = window.findChild<QAction*>("tbtnRepository")) repos->trigger();
          QTimer::singleShot(300, [&] {
            save(&window, "main_window_repository.png");
            window.close();
            app.quit();
          });
        });
      });
    });
    app.exec();
  }
  return rc;
}
