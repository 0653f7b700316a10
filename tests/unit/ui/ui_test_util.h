// Shared by the dialog tests: the built skin and language texts, the
// scripted folder picker, clicks by control name, modal runs with actions
// inside the loop, and screenshots into the build's ui-shots folder.
#ifndef QEL_TESTS_UNIT_UI_UI_TEST_UTIL_H_
#define QEL_TESTS_UNIT_UI_UI_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/language_table.h"
#include "skin_setup.h"
#include "toolkit/canvas.h"
#include "toolkit/message_loop.h"
#include "toolkit/offscreen_backend.h"
#include "ui/dialog_wnd.h"

// The offscreen backend with a look into the folder picker while it is open
// and at the windows that are open.
class ScriptedBackend : public OffscreenBackend {
 public:
  std::unique_ptr<NativeWindow> CreateNativeWindow(NativeWindowDelegate* delegate, bool) override {
    return std::make_unique<TrackedWindow>(delegate, &open_);
  }
  // The newest open window of the class, or null.
  WindowImplBase* OpenWindow(std::string_view class_name) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      auto* window = dynamic_cast<WindowImplBase*>(*it);
      if (window && window->IsAlive() && class_name == window->GetWindowClassName())
        return window;
    }
    return nullptr;
  }
  std::string BrowseForFolder(NativeWindow* owner, const std::string& title) override {
    if (while_picking)
      while_picking();
    return OffscreenBackend::BrowseForFolder(owner, title);
  }
  std::function<void()> while_picking;
  // False: a desktop without a compositor.
  bool ShowsTranslucentWindows() const override { return translucent; }
  bool translucent = true;
  // False: a desktop without a notification area.
  std::unique_ptr<NativeTrayIcon> AddTrayIcon(const TrayIconSetup& setup) override {
    return has_tray ? OffscreenBackend::AddTrayIcon(setup) : nullptr;
  }
  bool has_tray = true;

 private:
  // Keeps the list of live windows' delegates.
  class TrackedWindow : public OffscreenWindow {
   public:
    TrackedWindow(NativeWindowDelegate* delegate, std::vector<NativeWindowDelegate*>* open)
        : OffscreenWindow(delegate), delegate_(delegate), open_(open) {
      open_->push_back(delegate);
    }
    ~TrackedWindow() override { std::erase(*open_, delegate_); }

   private:
    NativeWindowDelegate* delegate_;
    std::vector<NativeWindowDelegate*>* open_;
  };
  std::vector<NativeWindowDelegate*> open_;
};

// Stands in for the main window: records the messages it is sent.
class OwnerWnd : public CDialogWnd {
 public:
  OwnerWnd() : CDialogWnd("skin.xml", "QEL") {}
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
    if (uMsg >= WM_APP)
      messages.push_back(uMsg);
    else
      bHandled = false;
    return 0;
  }
  std::vector<UINT> messages;
};

// Drives windows as a person would: places, clicks, modal runs, screenshots.
struct UiDriver {
  // The control's place after layout, in client coordinates.
  static RECT Place(WindowImplBase& window, const char* name) {
    window.GetPaintManager().UpdateLayout();
    CControlUI* control = window.FindControl(name);
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetPos() : RECT{};
  }
  // Width of a control's text on one line, measured apart from the window.
  static int TextWidth(WindowImplBase& window, const char* name) {
    CControlUI* control = window.FindControl(name);
    TextStyle style = control->MakeTextStyle(0);
    style.wordbreak = false;
    return MeasureText(control->GetText(), style).cx;
  }
  static bool Visible(WindowImplBase& window, const char* name) {
    CControlUI* control = window.FindControl(name);
    return control && control->IsVisible();
  }
  static void Click(WindowImplBase& window, const char* name) {
    RECT r = Place(window, name);
    OffscreenWindowOf(&window)->Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Runs the window modally; `inside` runs in its loop once it shows.
  static int RunModalWith(WindowImplBase& window, std::function<void()> inside) {
    PostToUiThread(std::move(inside));
    return window.RunModal();
  }
  // Renders the window into build/ui-shots/<name>.png.
  static void SaveShot(WindowImplBase& window, const std::string& name) {
    std::filesystem::create_directories(QEL_SHOTS_DIR);
    window.ShowWindow(true, false);
    cairo_surface_t* image = OffscreenWindowOf(&window)->Render();
    EXPECT_TRUE(WritePng(image, std::string(QEL_SHOTS_DIR) + "/" + name + ".png"));
    cairo_surface_destroy(image);
    EXPECT_EQ(window.GetPaintManager().missing_glyphs(), 0) << name;
  }
  // Every visible control lies inside the window.
  static void ExpectNothingClipped(WindowImplBase& window, const std::vector<const char*>& names) {
    RECT client = window.GetClientRect();
    for (const char* name : names) {
      if (!Visible(window, name))
        continue;
      RECT r = Place(window, name);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.width() &&
                  r.bottom <= client.height())
          << name << " at " << r.left << "," << r.top << "," << r.right << "," << r.bottom
          << " outside " << client.width() << "x" << client.height();
    }
  }
  // The message loop, the built skin and the scripted backend, reset.
  static ScriptedBackend* SetUpUi() {
    InitMessageLoop();
    LoadDialogSkin();
    if (!dynamic_cast<ScriptedBackend*>(CurrentBackend()))
      SetBackend(std::make_unique<ScriptedBackend>());
    auto* backend = dynamic_cast<ScriptedBackend*>(CurrentBackend());
    if (backend) {
      backend->SetFolderAnswer("");
      backend->while_picking = nullptr;
      backend->translucent = true;
      backend->has_tray = true;
    }
    return backend;
  }
};

class DialogTest : public ::testing::Test, public UiDriver {
 protected:
  void SetUp() override {
    backend_ = SetUpUi();
    ASSERT_NE(backend_, nullptr);
    ASSERT_TRUE(language_.LoadLangText(ReadTestFile(QEL_LANG_XML), "Halvern"));
  }

  ScriptedBackend* backend_ = nullptr;
  LanguageTable language_{0x0409, 0x0409};
};

#endif  // QEL_TESTS_UNIT_UI_UI_TEST_UTIL_H_
