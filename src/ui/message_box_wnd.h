// The installer's general message box: an icon, a title, a text, up to three
// buttons and, in style 3, a folder row with a browse button. Narrow styles
// (0, 1) stack the buttons under the text; wide styles (2, 3) put them in one
// right-aligned row.
#ifndef QEL_UI_MESSAGE_BOX_WND_H_
#define QEL_UI_MESSAGE_BOX_WND_H_

#include <functional>
#include <string>

#include "ui/dialog_wnd.h"

// Icon kinds.
enum MessageBoxIconKind : int {
  kBoxIconSuccess = 0,
  kBoxIconWarning = 1,
  kBoxIconWarning2 = 2,
  kBoxIconNone = 3,
  kBoxIconDiskFull = 4,
};

// Results of RunModal.
enum MessageBoxResult : int {
  kBoxClosedBySystem = 0,
  kBoxPrimary = 1,
  kBoxSecond = 2,
  kBoxGray = 7,
  kBoxCloseButton = 8,
};

struct MessageBoxParams {
  std::string title;
  int icon = kBoxIconWarning;
  std::string content;
  std::string primary_text;  // empty hides the button
  std::string second_text;
  bool show_close = false;
  int style = 0;  // 0, 1 narrow; 2, 3 wide; 3 adds the folder row
  std::string gray_text;
  std::string folder;
  std::string file_name;  // shown after the folder
  // Receives the folder picked with the browse button.
  std::function<void(const std::string&)> on_browse;
};

class CMessageBoxWnd : public CDialogWnd {
 public:
  explicit CMessageBoxWnd(MessageBoxParams params);

  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;

  const MessageBoxParams& params() const { return params_; }

 private:
  bool IsWide() const { return params_.style == 2 || params_.style == 3; }
  void FillControls();
  void LayoutWide();
  void LayoutNarrow();
  // Lays the wide folder row out under `content_bottom`; the bottom of the row.
  int LayoutFolderRow(int content_bottom);
  void LayoutWideButtons(int top);
  int LayoutNarrowButtons(int top);
  void StyleTextButton(const char* name);
  void StyleGrayButton(const char* name);
  void StyleLinkButton(const char* name);
  void OnBrowse();
  std::string PathText() const;

  MessageBoxParams params_;
};

// The image file of an icon kind; empty for kind 3 (no icon).
std::string MessageBoxIconFile(int icon);

#endif  // QEL_UI_MESSAGE_BOX_WND_H_
