# The help binding and the main window's dialogs.
