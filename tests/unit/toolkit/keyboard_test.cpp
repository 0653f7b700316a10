// A skinned window used without a mouse: Tab's way through the controls, the
// focus mark, and the keys of buttons, check boxes, the combo and edits.
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "toolkit/focus_order.h"
#include "toolkit/label.h"
#include "toolkit_test_util.h"

namespace {

// Rows as a person reads them: "help" sits 2 pixels lower than "close" and
// is still read first; "agree" is read beside "lang"; "ok" beside "cancel".
const char kForm[] = R"(<Window size="300,200">
  <Font name="Segoe UI" id="1" size="12" default="true"/>
  <VerticalLayout name="main" bkcolor="#FFFFFFFF">
    <Button name="close" float="true" pos="270,4,294,28"/>
    <Button name="help" float="true" pos="10,6,60,26" text="Help"/>
    <Label name="title" float="true" pos="70,6,200,26" text="Title"/>
    <Edit name="name" float="true" pos="10,40,140,64"/>
    <Edit name="shown" float="true" pos="150,40,290,64" readonly="true" text="fixed"/>
    <Combo name="lang" float="true" pos="10,80,140,104" itemheight="20"/>
    <CheckBox name="agree" float="true" pos="150,84,166,100"/>
    <Button name="off" float="true" pos="180,80,240,104" keyboard="false"/>
    <Button name="dead" float="true" pos="250,80,290,104" enabled="false"/>
    <Container name="box" float="true" pos="0,110,300,140" visible="false">
      <Button name="hidden" float="true" pos="10,0,60,24"/>
    </Container>
    <Button name="cancel" float="true" pos="150,150,240,180" text="Cancel"/>
    <Button name="ok" float="true" pos="10,152,140,182" text="OK"/>
    <Button name="below" float="true" pos="10,210,60,230"/>
  </VerticalLayout>
</Window>)";

// The form in a window, driven from the keyboard.
class Form {
 public:
  Form() {
    EXPECT_TRUE(window_.Create(0, "w", WS_POPUP, 0));
    window_.ShowWindow();
    window_.GetPaintManager().UpdateLayout();
  }

  TestWindow& window() { return window_; }
  CPaintManagerUI& manager() { return window_.GetPaintManager(); }
  OffscreenWindow* screen() { return window_.offscreen(); }
  std::string Focused() {
    CControlUI* focus = manager().GetFocus();
    return focus ? focus->GetName() : "";
  }
  void Tab(bool backwards = false) { screen()->KeyDown(VK_TAB, backwards ? KEYDATA_SHIFT : 0); }
  // Tabs until `name` has the focus; false when a round never reaches it.
  bool TabTo(const std::string& name) {
    for (int i = 0; i < 20 && Focused() != name; ++i)
      Tab();
    return Focused() == name;
  }
  // One round of Tab from no focus: the names in the order visited.
  std::vector<std::string> Round() {
    manager().SetFocus(nullptr);
    std::vector<std::string> names;
    for (Tab(); !Focused().empty() && (names.empty() || Focused() != names[0]); Tab()) {
      names.push_back(Focused());
      if (names.size() > 20)
        break;
    }
    return names;
  }
  size_t Count(const std::string& note) {
    return std::count(window_.notes.begin(), window_.notes.end(), note);
  }
  void ClickOn(const char* name) {
    RECT r = window_.FindControl(name)->GetPos();
    screen()->Click(r.left + 5, r.top + 5);
  }

 private:
  TestWindow window_{"form.xml"};
};

class KeyboardTest : public ::testing::Test, public Form {
 protected:
  static void SetUpTestSuite() {
    InitMessageLoop();
    ASSERT_TRUE(LoadSkin(MakeZip({{"form.xml", kForm}})));
  }
};

// Dark pixels on row `y` from `x0` to `x1` of the rendered window.
int DarkPixels(cairo_surface_t* image, int y, int x0, int x1) {
  cairo_surface_flush(image);
  auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                y * cairo_image_surface_get_stride(image));
  int dark = 0;
  for (int x = x0; x < x1; ++x)
    dark += ((row[x] >> 8) & 0xFF) < 80;
  return dark;
}

}  // namespace

TEST_F(KeyboardTest, TabStopsFollowWhatIsShownEnabledAndWanted) {
  struct Case {
    const char* what;
    std::function<void(TestWindow&)> change;
    std::vector<std::string> order;
  } cases[] = {
      {"as built", [](TestWindow&) {}, {"help", "close", "name", "lang", "agree", "ok", "cancel"}},
      {"a disabled button enabled",
       [](TestWindow& w) { w.FindControl("dead")->SetEnabled(true); },
       {"help", "close", "name", "lang", "agree", "dead", "ok", "cancel"}},
      {"its container shown",
       [](TestWindow& w) { w.FindControl("box")->SetVisible(true); },
       {"help", "close", "name", "lang", "agree", "hidden", "ok", "cancel"}},
      {"a control opted out in code",
       [](TestWindow& w) { w.FindControl("lang")->SetKeyboardEnabled(false); },
       {"help", "close", "name", "agree", "ok", "cancel"}},
      {"the read-only box made editable",
       [](TestWindow& w) { w.FindControl<CEditUI>("shown")->SetReadOnly(false); },
       {"help", "close", "name", "shown", "lang", "agree", "ok", "cancel"}},
      {"the window grown over the last button",
       [](TestWindow& w) { w.ResizeClient(300, 240); },
       {"help", "close", "name", "lang", "agree", "ok", "cancel", "below"}},
  };
  for (const Case& c : cases) {
    Form fresh;
    c.change(fresh.window());
    EXPECT_EQ(fresh.Round(), c.order) << c.what;
  }
}

TEST_F(KeyboardTest, ShiftTabGoesBackAndBothGoRoundTheEnds) {
  Tab(true);
  EXPECT_EQ(Focused(), "cancel");  // from nowhere, backwards: the last stop
  Tab(true);
  EXPECT_EQ(Focused(), "ok");
  Tab();
  Tab();
  EXPECT_EQ(Focused(), "help");  // past the last: the first
  Tab(true);
  EXPECT_EQ(Focused(), "cancel");
}

TEST_F(KeyboardTest, TabGoesOnFromWhereTheFocusIsEvenOnNoStop) {
  // A click on the title gives a label the focus; Tab takes the next stop
  // after it on its row.
  ClickOn("title");
  EXPECT_EQ(Focused(), "title");
  Tab();
  EXPECT_EQ(Focused(), "close");
  // A focused box that is then disabled: Tab goes to the stop after it.
  ASSERT_TRUE(TabTo("agree"));
  window().FindControl("agree")->SetEnabled(false);
  Tab();
  EXPECT_EQ(Focused(), "ok");
  // A hidden one loses the focus; Tab starts again at the first stop.
  window().FindControl("ok")->SetVisible(false);
  EXPECT_EQ(Focused(), "");
  Tab();
  EXPECT_EQ(Focused(), "help");
}

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButtonLikeAClick) {
  ASSERT_TRUE(TabTo("ok"));
  screen()->KeyDown(VK_RETURN);
  screen()->KeyDown(VK_SPACE);
  EXPECT_EQ(Count("click:ok"), 2u);

  // Space toggles a check box; Enter on it stays the window's (swallowed).
  auto* agree = window().FindControl<CCheckBoxUI>("agree");
  ASSERT_TRUE(TabTo("agree"));
  screen()->KeyDown(VK_SPACE);
  EXPECT_TRUE(agree->IsSelected());
  EXPECT_EQ(Count("selectchanged:agree"), 1u);
  EXPECT_EQ(Count("click:agree"), 1u);
  screen()->KeyDown(VK_RETURN);
  EXPECT_TRUE(agree->IsSelected());
  EXPECT_EQ(Count("click:agree"), 1u);
  screen()->KeyDown(VK_SPACE);
  EXPECT_FALSE(agree->IsSelected());

  // After a mouse click Enter is the window's default key again, while
  // Space still presses the button the click focused.
  ClickOn("ok");
  EXPECT_EQ(Count("click:ok"), 3u);
  screen()->KeyDown(VK_RETURN);
  EXPECT_EQ(Count("click:ok"), 3u);
  screen()->KeyDown(VK_SPACE);
  EXPECT_EQ(Count("click:ok"), 4u);
  // A button disabled under the focus takes no key.
  window().FindControl("ok")->SetEnabled(false);
  screen()->KeyDown(VK_SPACE);
  EXPECT_EQ(Count("click:ok"), 4u);
}

TEST_F(KeyboardTest, TheFocusMarkShowsAfterKeyboardUseOnly) {
  RECT ok = window().FindControl("ok")->GetPos();
  RECT mark = FocusMarkRect(ok);
  auto dark_on_mark = [&] {
    cairo_surface_t* image = screen()->Render();
    int dark = DarkPixels(image, mark.top, mark.left, mark.right);
    cairo_surface_destroy(image);
    return dark;
  };
  ASSERT_TRUE(TabTo("ok"));
  EXPECT_TRUE(manager().IsFocusMarkShown());
  // Dotted: every other pixel of its top edge is dark, the rest light.
  EXPECT_NEAR(dark_on_mark(), mark.width() / 2, 2);
  ClickOn("ok");
  EXPECT_FALSE(manager().IsFocusMarkShown());
  EXPECT_EQ(Focused(), "ok");
  EXPECT_EQ(dark_on_mark(), 0);

  // A check box's square is too small to hold the mark: it goes around.
  RECT agree = window().FindControl("agree")->GetPos();
  ASSERT_TRUE(TabTo("agree"));
  cairo_surface_t* image = screen()->Render();
  EXPECT_GT(DarkPixels(image, agree.top - 2, agree.left - 2, agree.right + 2), 5);
  cairo_surface_destroy(image);
}

TEST_F(KeyboardTest, TheComboOpensMovesAndChoosesWithKeys) {
  auto* lang = window().FindControl<CComboUI>("lang");
  for (const char* item : {"English", "Deutsch", "Français"})
    lang->AddItem(item);
  lang->SelectItem(0, false);
  ASSERT_TRUE(TabTo("lang"));

  screen()->KeyDown(VK_SPACE);
  ASSERT_TRUE(lang->IsDropped());
  screen()->KeyDown(VK_DOWN);
  screen()->KeyDown(VK_DOWN);
  screen()->KeyDown(VK_DOWN);  // stays on the last item
  screen()->KeyDown(VK_RETURN);
  EXPECT_FALSE(lang->IsDropped());
  EXPECT_EQ(lang->GetCurSel(), 2);
  EXPECT_EQ(Count("itemselect:lang"), 1u);

  // Alt+Down opens; Escape closes without a change.
  screen()->KeyDown(VK_DOWN, KEYDATA_ALT);
  ASSERT_TRUE(lang->IsDropped());
  screen()->KeyDown(VK_UP);
  screen()->KeyDown(VK_ESCAPE);
  EXPECT_FALSE(lang->IsDropped());
  EXPECT_EQ(lang->GetCurSel(), 2);
  EXPECT_EQ(Count("itemselect:lang"), 1u);

  // Enter opens it too; Tab away closes the list.
  screen()->KeyDown(VK_RETURN);
  ASSERT_TRUE(lang->IsDropped());
  Tab();
  EXPECT_FALSE(lang->IsDropped());
  EXPECT_EQ(Focused(), "agree");

  // Opened by the mouse, the list still follows the arrows.
  ClickOn("lang");
  ASSERT_TRUE(lang->IsDropped());
  screen()->KeyDown(VK_UP);
  screen()->KeyDown(VK_SPACE);
  EXPECT_EQ(lang->GetCurSel(), 1);
  EXPECT_EQ(Count("itemselect:lang"), 2u);

  // Where the desktop hands the open list the keyboard, its keys still work.
  screen()->KeyDown(VK_SPACE);
  ASSERT_TRUE(lang->IsDropped());
  OffscreenWindowOf(lang->popup())->KeyDown(VK_UP);
  PumpPendingMessages();
  ASSERT_TRUE(lang->IsDropped());
  OffscreenWindowOf(lang->popup())->KeyDown(VK_RETURN);
  PumpPendingMessages();
  EXPECT_FALSE(lang->IsDropped());
  EXPECT_EQ(lang->GetCurSel(), 0);
}

TEST_F(KeyboardTest, TabEntersAndLeavesTheEditsNativeEntry) {
  auto* name = window().FindControl<CEditUI>("name");
  ASSERT_TRUE(TabTo("name"));
  OffscreenChild* entry = screen()->last_child();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->visible());
  EXPECT_TRUE(entry->focused());
  EXPECT_EQ(entry->bounds(), name->GetPos());
  entry->Type("Ada");
  Tab();
  EXPECT_FALSE(entry->visible());
  EXPECT_EQ(name->GetText(), "Ada");
  EXPECT_EQ(Focused(), "lang");
}
