// Draws the simulation window with a management component selected: the Manager Script page
// with a short script and the Variables page on the left, and saves it as
// simulation_script.png in the folder given (for scripts/screenshot-widgets, under a virtual
// X server), and its first printed page as simulation_script_print.png.
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/simscript.h"
#include "rules/widgets/synmanager.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string tmp = vdn::makePrivateTempSubfolder("scriptshot");
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  int rc = 0;
  {
    vdn::TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, tmp + "registry.xml"};
    vdn::TNVSession session{"verdane.ini", tmp + "work/"};
    vdn::TSimForm form(registry, session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.startDateBox()->setDate(QDate(2000, 7, 1));
    form.simulation().installDefaultComponents();
    vdn::TDXLComponent* manager = form.simulation().installManager(VDN_BIN_DIR);
    if (!manager) return 1;
    form.simulation().setRules(
        manager, {"! Sow in autumn, graze from spring", "define real rate",
                  "define volatile integer paddocks", "", "on start rate = 12.5", "each 1 apr {",
                  "  paddocks = 3", "}", "from 1 may to 30 sep {", "  if rate > 10 {",
                  "    rate = rate - 0.5", "  }", "}"});
    form.rebuildTree();
    const auto found =
        form.modelTree()->findItems("Manager", Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return 1;
    auto* page = qobject_cast<vdn::TSimScriptPage*>(form.page("managerTab"));
    if (!page) return 1;
    // A message would wait for a click that never comes.
    const auto report = [&rc](const QString& text) {
      fprintf(stderr, "script_page_shot: %s\n", qPrintable(text));
      rc = 1;
    };
    form.setMessage(report);
    page->setMessageBox([&](const QString&, const QString& text) { report(text); });
    form.resize(980, 560);
    form.show();
    form.selectNode(found.front());
    form.leftTabs()->setCurrentIndex(1);
    page->tvVariables()->expandAll();
    QApplication::processEvents();
    if (!form.grab().save(out + "/simulation_script.png")) rc = 1;

    // The first printed page, drawn on an A4 picture at 96 dpi.
    QImage paper(794, 1123, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QTextDocument text;
    text.setPlainText(page->GetManagerScript());
    vdn::TSynManager colours(&text);
    colours.rehighlight();
    vdn::TScriptPrintJob job;
    job.title = "sim - file: /home/user/farm.vds";
    job.font = QFont("Courier New", 10);
    QPainter painter(&paper);
    vdn::paintScriptPages(paper, painter, text, job, [] { return false; });
    painter.end();
    if (!paper.save(out + "/simulation_script_print.png")) rc = 1;
  }
  vdn::TDXLComponent::setLibraryFolder("");
  return rc;
}
