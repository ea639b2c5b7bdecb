// Pictures of what the program says on the way: the progress window while a document loads
// (loading_progress.png), the report designer's help page (designer_help.png) and the box of a
// component without an editing dialog (editor_not_available.png), in the folder given (for
// scripts/screenshot-widgets, under a virtual X server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "gui/compeditor.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "reports/widgets/dlgeditreport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

bool saveScreen(const QString& file, const QRect& area) {
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                       area.height()).save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  vdn::setHelpFolder(QDir(VDN_BIN_DIR).filePath("help"));
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string tmp = vdn::makePrivateTempSubfolder("shot");
  int rc = 0;
  {
    vdn::TModelRegistry reg(vdn::kProductKey, nullptr, tmp + "registry.xml");
    vdn::TNVSession session("verdane.ini", tmp + "work");

    // The progress window over the simulation window, caught while the document is read.
    std::ifstream in(std::string(VDN_SHOT_DATA) + "/simrun_four.vds", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = std::regex_replace(ss.str(), std::regex("@DIR@/"), tmp);
    text = std::regex_replace(text, std::regex("@NAME@"), "Two factors");
    std::ofstream(tmp + "doc.vds", std::ios::binary) << text;
    vdn::TSimForm form(reg, session);
    form.setMessage([](const QString&) {});
    form.resize(640, 420);
    form.move(40, 40);
    form.show();
    bool caught = false;
    QTimer::singleShot(0, [&] {
      vdn::TProgressForm* p = form.progressWindow();
      if (!p->isVisible()) return;
      p->setProgress(40);
      p->move(form.geometry().center() - QPoint(p->width() / 2, p->height() / 2));
      QApplication::processEvents();
      caught = saveScreen(out + "/loading_progress.png", form.frameGeometry());
    });
    form.LoadSim(QString::fromStdString(tmp + "doc.vds"));
    if (!caught) rc = 1;

    // The report designer's Help button, its page shown as the browser would show it.
    QString helpPage;
    vdn::setHelpOpener([&](const QUrl& url) {
      helpPage = url.toLocalFile();
      return true;
    });
    {
      vdn::TGReport plan;
      plan.setName("Farm report");
      vdn::TfrmReportCfg dlg;
      dlg.init(plan, false);
      dlg.show();
      if (auto* help = dlg.findChild<QPushButton*>("btnHelp")) help->click();
    }
    vdn::setHelpOpener({});
    if (helpPage.isEmpty()) {
      rc = 1;
    } else {
      QFile f(helpPage);
      f.open(QIODevice::ReadOnly);
      QTextBrowser browser;
      browser.setWindowTitle(QDir::toNativeSeparators(helpPage));
      browser.setSearchPaths({QFileInfo(helpPage).path()});
      browser.setHtml(QString::fromUtf8(f.readAll()));
      browser.resize(720, 640);
      browser.move(40, 40);
      browser.show();
      QApplication::processEvents();
      if (!browser.grab().save(out + "/designer_help.png")) rc = 1;
    }

    // A component whose library has no editing dialog.
    vdn::TDXLComponent comp(std::string(VDN_BIN_DIR) + "/Horolan.so", "");
    comp.setName("clock");
    bool boxShot = false;
    QTimer::singleShot(200, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      boxShot = saveScreen(out + "/editor_not_available.png", box->frameGeometry());
      box->close();
    });
    vdn::openComponentEditor(comp, nullptr, &form);
    if (!boxShot) rc = 1;
  }
  vdn::TDXLComponent::setLibraryFolder("");
  vdn::setMessageSink(nullptr);
  return rc;
}
