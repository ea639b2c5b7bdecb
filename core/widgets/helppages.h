// Help topics as HTML pages of our own, opened in the user's browser.
//
// A help file name as the program knows it ("Verdane.chm", or a library's "weather.chm" with
// its folder) and a topic number map to one page in a "help" folder: the folder beside the
// program for a bare name, else the "help" folder beside the named file. Topic 0 is the
// file's contents page "<name>.html", the index topic its index page "index.html" (for the
// program's file) or "<name>-index.html"; a known topic has its own page name; any other
// topic is "<name>-<topic>.html". A missing page opens nothing: the user is told
// "Cannot find " + its path, and one warning goes to the log; so is a page that no browser
// opens.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vdn {

// The program's own help file name; "Verdane.chm" unless set.
QString applicationHelpFile();
void setApplicationHelpFile(const QString& fileName);

// The folder that holds the program's pages; the program's folder + "/help" unless set.
// An empty folder restores the default.
QString helpFolder();
void setHelpFolder(const QString& folder);

// Gives a topic of a help file its own page name (a bare file name such as "sequence.html").
// Names with a folder part are refused and return false.
bool registerHelpTopic(const QString& helpFile, int topic, const QString& pageName);

// Full path of the page for the topic, whether or not it exists.
QString helpPagePath(const QString& helpFile, int topic);

// Opens the page; false (and one warning in the log) when it is missing or cannot be opened.
bool showHelpTopic(const QString& helpFile, int topic);
// The program's help file at a topic.
bool showApplicationHelp(int topic);

// The topic of a help file's index (keyword help).
inline constexpr int HELP_INDEX_TOPIC = -1;

// Tells the user of a missing page (its path); a message box unless set, e.g. in tests. An
// empty function restores the box.
using THelpMissing = std::function<void(const QString& path)>;
void setHelpMissingHandler(THelpMissing handler);

// Tells the user of a page that is there but could not be opened (no desktop browser), with
// its path; a message box of unopenedHelpText unless set. An empty function restores the box.
void setHelpUnopenedHandler(THelpMissing handler);
QString unopenedHelpText(const QString& path);

// Replaces QDesktopServices::openUrl, e.g. in tests; an empty function restores it.
using THelpOpener = std::function<bool(const QUrl&)>;
void setHelpOpener(THelpOpener opener);

}  // namespace vdn
