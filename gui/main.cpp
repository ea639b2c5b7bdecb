// The Verdane program: settings, registry housekeeping, then the main window until it closes.
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "gui/mainfrm.h"
#include "gui/msgboxsink.h"
#include "gui/nvsession.h"
#include "gui/simrun.h"
#include "gui/startup.h"
#include "gui/verdaneapp.h"
#include "core/os/registry/registry.h"
#include "reports/widgets/qtchartrender.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A termination request (logout, kill) closes the main window the ordinary way, so that the
// settings and the history are stored: the handler only writes a byte the event loop reads.
int gSignalPipe[2] = {-1, -1};

// The first request ends the program through its event loop; a second, when that is stuck,
// ends it at once.
volatile sig_atomic_t gSignals = 0;

void onTerminate(int sig) {
  if (gSignals != 0) ::_exit(128 + sig);
  gSignals = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output and error, of the program and of the libraries it loads, go to one file in
  // the private temp folder for the program's life; an empty one is removed at the end.
  vdn::TCapturedOutput captured;
  try {
    captured.open(vdn::privateTempFolder() + "Verdane.out");
  } catch (const std::exception&) {
    // No private folder: the handles stay as they are.
  }
  // A command that fails shows why and the program goes on.
  vdn::TVerdaneApp app(argc, argv);
  // Report charts are drawn through Qt Charts in this program.
  vdn::installQtChartRenderer();
  // What the libraries say reaches the user in message boxes, not the captured output.
  vdn::installMessageBoxSink();
  QApplication::setApplicationName("Verdane");
  vdn::setApplicationHelpFile("Verdane.chm");
  // Installed before any box can open, so that a request is heard while one is showing.
  vdn::TMainForm* mainWindow = nullptr;
  bool ending = false;
  std::unique_ptr<QSocketNotifier> terminate;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    terminate = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(terminate.get(), &QSocketNotifier::activated, &app, [&] {
      char byte = 0;
      while (::read(gSignalPipe[0], &byte, 1) > 0) {
      }
      ending = true;
      if (mainWindow)
        mainWindow->endOnSignal();
      else
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
  }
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
    if (ending) return 0;
    vdn::copyExampleFile(programDir, session);
    vdn::TModelRegistry registry(vdn::kProductKey);
    registry.setProgramDir(programDir);
    vdn::TMainForm window(session, registry, app.arguments().mid(1));
    window.setCapture(captured.isOpen() ? &captured : nullptr);
    mainWindow = &window;
    if (ending) return 0;
    // The palette's libraries are checked once, as the window is made.
    window.checkPaletteLibraries();
    if (ending) return 0;
    window.show();
    const int rc = ending ? 0 : app.exec();
    mainWindow = nullptr;
    captured.close();
    return rc;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Verdane", QString::fromUtf8(e.what()));
    return 1;
  }
}
