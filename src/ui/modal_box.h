// Runs a message box over an owner window the way the main window does.
#ifndef QEL_UI_MODAL_BOX_H_
#define QEL_UI_MODAL_BOX_H_

#include <string>

#include "config/language_table.h"
#include "ui/message_box_wnd.h"

// The title a box gets when none is given: "information" for icon kind 0,
// "warning" for 1, "error" for 2; empty for the other kinds.
std::string DefaultBoxTitle(LanguageTable& language, int icon);

// Fills an empty title by icon kind, centres the box on `owner`, keeps the
// owner disabled while it runs and enables and activates it afterwards.
// `topmost` keeps the box above other windows. The box's result code.
int RunMessageBox(HWND owner, LanguageTable& language, MessageBoxParams params, bool topmost);

// The same for any of the installer's boxes, built and not yet created.
int RunModalDialog(HWND owner, CDialogWnd& box, bool topmost);

#endif  // QEL_UI_MODAL_BOX_H_
