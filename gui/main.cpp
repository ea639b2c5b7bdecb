// The Verdane program: settings, registry housekeeping, then the main window until it closes.
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/startup.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <memory>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Verdane");
  vdn::setApplicationHelpFile("Verdane.chm");
  try {
    vdn::TNVSession session("verdane.ini");
    const std::string programDir = vdn::TOSInterface::getAppDir(nullptr);
    {
      // The machine-wide settings the build writes beside the programs, read only.
      vdn::TRegistry user;
      std::unique_ptr<vdn::TRegistry> machine;
      const std::string machineStore = programDir + "/machine-registry.xml";
      if (std::filesystem::exists(machineStore))
        machine = std::make_unique<vdn::TRegistry>(machineStore);
      vdn::registryHousekeeping(user, machine.get(), [](const std::string& text) {
        QMessageBox::warning(nullptr, "Verdane", QString::fromStdString(text));
      });
    }
    vdn::copyExampleFile(programDir, session);
    vdn::TModelRegistry registry(vdn::kProductKey);
    registry.setProgramDir(programDir);
    vdn::TMainForm window(session, registry, app.arguments().mid(1));
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Verdane", QString::fromUtf8(e.what()));
    return 1;
  }
}
