// The program's one help handler: every help request and every dialog's Help button end here
// and open a page of the program's help in the user's browser (core/widgets/helppages).
#pragma once

namespace vdn {

// Help contexts of the dialogs.
inline constexpr int HELP_INSTALL_MODEL = 9472;
inline constexpr int HELP_MODELS_WINDOW = 8704;
inline constexpr int HELP_COMPONENT_INFO = 9216;
inline constexpr int HELP_OPTIONS = 8192;

// Help commands as the program raises them.
inline constexpr int HELP_CMD_CONTEXT = 1;
inline constexpr int HELP_CMD_QUIT = 2;
inline constexpr int HELP_CMD_CONTEXT_POPUP = 8;
inline constexpr int HELP_CMD_KEY = 257;

class TUseHTMLHelp {
 public:
  // Gives the dialogs' contexts their page names.
  TUseHTMLHelp();
  // Always true, and callHelp is cleared: no other help engine runs. Context commands open the
  // context's page; quit has nothing to close (the pages are in the browser); a keyword opens
  // the index page and anything else the help's contents page.
  bool ApplicationHelp(int command, long data, bool& callHelp);
};

// The handler made at start-up.
TUseHTMLHelp& applicationHelpHandler();
// A dialog's Help button.
bool showDialogHelp(int context);

}  // namespace vdn
