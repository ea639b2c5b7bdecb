// One running copy of the program's clipboard side. "put" puts a component on the clipboard,
// then runs a second copy with "get" while it keeps serving the clipboard, and passes on what
// that copy printed: the program's formats it found by name and the component's text.
#include "gui/cwclip.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

constexpr const char* kText = "<component name=\"w\u00e4rme\" class=\"pasture\"/>";

int get() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return 3;
  for (const char* f : {vdn::kMimeCwComp, vdn::kMimeCwReposFolder, vdn::kMimeCwReposReport})
    if (data->hasFormat(f)) std::printf("format %s\n", f);
  std::printf("text %s\n", data->hasText() ? "yes" : "no");
  std::printf("cwComp %s\n", vdn::CwClipboard().AsCwText().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode == "get") return get();
  if (mode != "put") return 2;
  vdn::CwClipboard().setAsCwText(kText);
  std::printf("owner ready\n");
  std::fflush(stdout);
  QProcess reader;
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  int code = 4;
  QObject::connect(&reader, &QProcess::finished, &app, [&](int exitCode) {
    const QByteArray out = reader.readAllStandardOutput();
    std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
    code = exitCode;
    app.quit();
  });
  QObject::connect(&reader, &QProcess::errorOccurred, &app, [&] { app.quit(); });
  // A guard against a reader that never ends, not a wait for it.
  QTimer::singleShot(120000, &app, [&] { app.quit(); });
  reader.start(QCoreApplication::applicationFilePath(), {"get"});
  app.exec();
  reader.kill();
  reader.waitForFinished(5000);
  return code;
}
