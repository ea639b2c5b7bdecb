// Find and replace on the Manager Script page: the dialogs' choices on Qt strings (the search
// itself is in gui/scriptfindrules.h).
#pragma once

#include "gui/scriptfindrules.h"

#include <QString>

namespace vdn {

struct TScriptFindOptions {
  QString text;
  QString replacement;
  bool matchCase = false;
  bool wholeWord = false;
  bool backwards = false;
  enum { None, One, All } replace = None;
};

// The options as the rules take them.
TScriptFindRequest findRequest(const TScriptFindOptions& options);

}  // namespace vdn
