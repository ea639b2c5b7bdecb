/*
 * Maps a help file name and a topic number to the path of an HTML page, and opens that page. All
 * settings sit in one shared state: the program's help file, the folder, the opener, the two
 * user-notice handlers and the registered topics. helpPagePath picks the page name, either
 * registered, index, contents or numbered, and then the folder. showHelpTopic checks that the page
 * exists, opens it through the hook or the desktop, and reports a missing or unopened page through
 * a handler or a message box.
 */
#include "core/widgets/helppages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPair>
#include <QtDebug>

namespace vdn {

namespace {

// An empty folder or an empty function here means that the default is used in its place.
struct HelpState {
  QString appHelpFile = QStringLiteral("Verdane.chm");
  QString folder;  // empty: beside the program
  THelpOpener opener;
  THelpMissing missing;
  THelpMissing unopened;
  // (lower-cased file name without extension, topic) -> page name
  QMap<QPair<QString, int>, QString> topics{
      {{QStringLiteral("verdane"), 8448}, QStringLiteral("sequence.html")},
  };
};

// Created on first use and shared by every function here, so a setter's change is seen by every
// later lookup.
HelpState& state() {
  static HelpState s;
  return s;
}

// Windows file names ignore case; our pages are named in lower case.
QString helpStem(const QString& helpFile) {
  // Backslashes are turned into slashes first, so the folder part is stripped on any platform.
  // completeBaseName drops only the last suffix, so "Weather.Old.chm" gives "weather.old".
  return QFileInfo(QString(helpFile).replace(QLatin1Char('\\'), QLatin1Char('/')))
      .completeBaseName()
      .toLower();
}

// Rejects any folder part and the dot entries, so a registered page always names a file directly
// inside the help folder.
bool isBareFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

QString applicationHelpFile() { return state().appHelpFile; }
void setApplicationHelpFile(const QString& fileName) { state().appHelpFile = fileName; }

QString helpFolder() {
  if (!state().folder.isEmpty()) return state().folder;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}
void setHelpFolder(const QString& folder) { state().folder = folder; }

bool registerHelpTopic(const QString& helpFile, int topic, const QString& pageName) {
  if (!isBareFileName(pageName)) return false;
  // The key uses the stem, so "Weather.chm" and "C:\libs\weather.chm" share one entry; registering
  // the same key again replaces the earlier page.
  state().topics.insert({helpStem(helpFile), topic}, pageName);
  return true;
}

QString helpPagePath(const QString& helpFile, int topic) {
  const QString file = QString(helpFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString stem = helpStem(file);
  QString page = state().topics.value({stem, topic});
  // A registered page wins even for the index topic; only an unregistered index topic falls back
  // to the index name.
  if (page.isEmpty() && topic == HELP_INDEX_TOPIC)
    page = stem == helpStem(state().appHelpFile) ? QStringLiteral("index.html")
                                                 : stem + QStringLiteral("-index.html");
  // For the stem "weather", topic 0 gives "weather.html" and topic 7 gives "weather-7.html".
  if (page.isEmpty())
    page = topic == 0 ? stem + QStringLiteral(".html")
                      : QStringLiteral("%1-%2.html").arg(stem).arg(topic);
  const QFileInfo fi(file);
  // A name with a folder looks beside that file, so "C:\libs\weather.chm" gives "C:/libs/help"; a
  // bare name uses helpFolder().
  const QString folder = file.contains(QLatin1Char('/'))
                             ? QDir(fi.path()).filePath(QStringLiteral("help"))
                             : helpFolder();
  return QDir(folder).filePath(page);
}

bool showHelpTopic(const QString& helpFile, int topic) {
  const QString path = helpPagePath(helpFile, topic);
  // Only an existing regular file goes on to the opener; a folder with that name counts as
  // missing.
  if (!QFileInfo(path).isFile()) {
    qWarning().noquote() << "Help page not found:" << path;
    const QString shown = QDir::toNativeSeparators(path);
    if (state().missing)
      state().missing(shown);
    else
      QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Help"),
                           QStringLiteral("Cannot find ") + shown);
    return false;
  }
  const QUrl url = QUrl::fromLocalFile(path);
  // A set opener fully replaces QDesktopServices, so it alone decides success.
  const bool opened = state().opener ? state().opener(url) : QDesktopServices::openUrl(url);
  if (!opened) {
    qWarning().noquote() << "Help page could not be opened:" << path;
    // Without a desktop browser nothing would show at all: the user is told where the page is.
    const QString shown = QDir::toNativeSeparators(path);
    if (state().unopened)
      state().unopened(shown);
    else
      QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Help"),
                           unopenedHelpText(shown));
  }
  // True only when the page exists and the opener reported success.
  return opened;
}

bool showApplicationHelp(int topic) { return showHelpTopic(applicationHelpFile(), topic); }

void setHelpOpener(THelpOpener opener) { state().opener = std::move(opener); }

void setHelpMissingHandler(THelpMissing handler) { state().missing = std::move(handler); }

void setHelpUnopenedHandler(THelpMissing handler) { state().unopened = std::move(handler); }

QString unopenedHelpText(const QString& path) {
  return QStringLiteral("Cannot show the help page ") + path +
         QStringLiteral(": no web browser is set up to open it. Open that file in a browser.");
}

}  // namespace vdn
