/*
 * Runs message boxes modally. RunMessageBox fills a missing title from the icon kind and hands the
 * box to RunModalDialog. RunModalDialog creates, centres and runs the box, then re-enables and
 * activates the owner.
 */
#include "ui/modal_box.h"

std::string DefaultBoxTitle(LanguageTable& language, int icon) {
  switch (icon) {
    case kBoxIconSuccess:
      return language.GetLangText("information");
    case kBoxIconWarning:
      return language.GetLangText("warning");
    case kBoxIconWarning2:
      return language.GetLangText("error");
    default:
      return {};
  }
}

int RunMessageBox(HWND owner, LanguageTable& language, MessageBoxParams params, bool topmost) {
  if (params.title.empty())
    params.title = DefaultBoxTitle(language, params.icon);
  CMessageBoxWnd box(std::move(params));
  return RunModalDialog(owner, box, topmost);
}

int RunModalDialog(HWND owner, CDialogWnd& box, bool topmost) {
  // A box that cannot be created reports kBoxClosedBySystem, the same result as a box closed
  // without a button.
  if (!box.Create(owner, "", WS_POPUP, topmost ? WS_EX_TOPMOST : 0))
    return kBoxClosedBySystem;
  if (topmost)
    box.SetTopmost(true);
  box.CenterWindow();
  int result = box.RunModal();
  if (owner) {
    EnableWindow(owner, true);
    SetForegroundWindow(owner);
  }
  return result;
}
