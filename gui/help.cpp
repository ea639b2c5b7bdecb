/*
 * Maps the dialogs' help contexts to pages of the help file and sends help commands and Help
 * buttons to showApplicationHelp.
 */
#include "gui/help.h"

#include "core/widgets/helppages.h"

namespace vdn {

TUseHTMLHelp::TUseHTMLHelp() {
  const QString file = applicationHelpFile();
  registerHelpTopic(file, HELP_INSTALL_MODEL, QStringLiteral("installmodel.html"));
  registerHelpTopic(file, HELP_MODELS_WINDOW, QStringLiteral("models.html"));
  registerHelpTopic(file, HELP_COMPONENT_INFO, QStringLiteral("componentinfo.html"));
  registerHelpTopic(file, HELP_OPTIONS, QStringLiteral("options.html"));
}

bool TUseHTMLHelp::ApplicationHelp(int command, long data, bool& callHelp) {
  callHelp = false;
  switch (command) {
    case HELP_CMD_CONTEXT:
    case HELP_CMD_CONTEXT_POPUP:
      // The data argument carries the context number, narrowed to int.
      showApplicationHelp(static_cast<int>(data));
      break;
    case HELP_CMD_QUIT:
      break;
    case HELP_CMD_KEY:
      showApplicationHelp(HELP_INDEX_TOPIC);
      break;
    default:
      showApplicationHelp(0);
      break;
  }
  return true;
}

TUseHTMLHelp& applicationHelpHandler() {
  // A function-local static, built on the first call; its constructor registers the topics once.
  static TUseHTMLHelp handler;
  return handler;
}

bool showDialogHelp(int context) {
  // Called only for its side effect, so the topics are registered before the first page is shown.
  applicationHelpHandler();
  return showApplicationHelp(context);
}

}  // namespace vdn
