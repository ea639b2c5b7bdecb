// Shows the cashbook init-data dialog on a hand-made set of init values and saves a picture of
// each page, so anyone can look at them without running the design program.
#include "cashbook_dlg.h"
#include "components/cashbook/cashbook_edit.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? argv[1] : ".");
  std::ifstream in(std::string(VDN_CASHBOOK_DATA) + "/cashbook_init.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  vdn::TCashbookEditorValues values;
  vdn::readCashbookInitData(text.str(), values);
  vdn::TdlgCashbook dlg;
  dlg.setValues(values);
  dlg.show();
  const struct {
    int page;
    const char* file;
  } shots[] = {{0, "cashbook-editor-items.png"}, {1, "cashbook-editor-grids.png"}};
  for (const auto& s : shots) {
    dlg.pages()->setCurrentIndex(s.page);
    // The grids page shows the first grid.
    if (s.page == 1)
      dlg.valueTree()->setCurrentItem(
          dlg.valueTree()->topLevelItem(static_cast<int>(values.Constants.size())));
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QString path = out.filePath(s.file);
    if (!dlg.grab().save(path, "PNG")) {
      std::fprintf(stderr, "cashbook_editor_shot: cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return 0;
}
